import { describe, expect, it } from "vitest";
import type { FolderInfo } from "../../lib/types";
import { ICON_NAMES } from "../../primitives";
import { allToolsByTitle, CATEGORIES, CATEGORY_ICONS, packageFromRequest, searchTools, suggestedTools, TOOLS, toolById } from "./catalog";
import { matchesAllWords } from "./kit/match";

function info(over: Partial<FolderInfo> = {}): FolderInfo {
  return { canonicalPath: "/home/ana/web", exists: true, git: false, branch: null, kinds: [], changes: 0, ahead: 0, behind: 0, ...over };
}

describe("the catalogue", () => {
  it("holds 50 tools in 10 categories, each id once, in the catalogue's order", () => {
    expect(TOOLS).toHaveLength(50);
    expect(new Set(TOOLS.map((t) => t.id)).size).toBe(50);
    expect(CATEGORIES).toHaveLength(10);
    const order = CATEGORIES.map((c) => TOOLS.filter((t) => t.category === c).map((t) => t.id).join(" "));
    expect(order).toEqual([
      "files zip unzip duplicates rename compare",
      "git branches history clone stash merge revert conflicts remotes",
      "project scripts packages node venv variables env",
      "containers images volumes logs compose",
      "network ports dns connections http interfaces",
      "monitor processes services startup hardware",
      "disk cache temp modules",
      "uuid json base64 hash diff",
      "workflow schedule",
      "winget",
    ]);
    for (const t of TOOLS) expect(t.title !== "" && t.description !== "" && t.keywords !== "", t.id).toBe(true);
    // Each is drawn, never the fallback an unknown name gets.
    for (const icon of [...TOOLS.map((t) => t.icon), ...Object.values(CATEGORY_ICONS)]) expect(ICON_NAMES, icon).toContain(icon);
  });

  it("sorts «Todas» by title with Spanish collation", () => {
    const titles = allToolsByTitle().map((id) => toolById(id)!.title);
    expect(titles.slice(0, 4)).toEqual(["Aplicaciones con WinGet", "Archivos duplicados", "Archivos temporales", "Archivos y carpetas"]);
    expect(titles.indexOf("Ramas")).toBeLessThan(titles.indexOf("Red"));
    expect(titles.at(-1)).toBe("Volúmenes");
  });
});

describe("suggestedTools", () => {
  const cases: [string, Partial<FolderInfo> | undefined, string[]][] = [
    ["no information", undefined, ["files", "disk", "processes", "ports", "network", "env", "monitor", "project", "workflow", "zip"]],
    ["a git folder", { git: true }, ["git", "branches", "history", "files", "disk", "processes", "ports", "network", "env", "monitor"]],
    [
      "Node.js and Docker in git",
      { git: true, kinds: ["Node.js", "Docker", "Python"] },
      ["scripts", "packages", "containers", "compose", "logs", "venv", "git", "branches", "history", "files"],
    ],
  ];
  it.each(cases)("for %s", (_name, over, expected) => {
    expect(suggestedTools(over ? info(over) : undefined)).toEqual(expected);
  });
});

describe("packageFromRequest", () => {
  const cases: [string, string | null][] = [
    ["npm i @acme/ui", "@acme/ui"],
    ["  NPM INSTALL react-dom ", "react-dom"],
    ["npm install lodash.merge", "lodash.merge"],
    ["instalar vite", "vite"],
    ["instalar paquete @types/node", "@types/node"],
    ["Añadir paquete zod", "zod"],
    ["AÑADIR PAQUETE zod", "zod"],
    ["npm i", null],
    ["npm i a b", null],
    ["npm i @acme", null],
    ["npm i @acme/", null],
    ["npm i $(id)", null],
    ["npm ci vite", null],
    ["instalar el paquete vite", null],
    ["npm  i vite", null],
    ["añadir vite", null],
  ];
  it.each(cases)("%j gives %j", (query, expected) => {
    expect(packageFromRequest(query)).toBe(expected);
  });
});

describe("matchesAllWords", () => {
  const cases: [string, string, boolean][] = [
    ["Puertos abiertos", "", true],
    ["Puertos abiertos", "   ", true],
    ["Conexión activa", "conexion", true],
    ["CONEXION", "conexión", true],
    ["Cachés de desarrollo", "cache des", true],
    ["Cachés de desarrollo", "cache npm", false],
    ["Peticiones HTTP", "http peti", true],
  ];
  it.each(cases)("%j against %j", (text, query, expected) => {
    expect(matchesAllWords(text, query)).toBe(expected);
  });
});

describe("searchTools", () => {
  const git = info({ git: true });
  const cases: [string, string, FolderInfo | undefined, string[]][] = [
    ["a package request lists only the dependencies", "npm i @acme/ui", git, ["packages"]],
    ["«puerto» lists only the ports", "puerto", undefined, ["ports"]],
    ["«liberar puerto» lists only the ports", "liberar puerto", undefined, ["ports"]],
    [
      "«git» puts the tools whose title has the word first, the rest in candidate order",
      "git",
      git,
      ["git", "history", "branches", "clone", "stash", "merge", "revert", "conflicts", "remotes"],
    ],
    ["«crear una carpeta» drops «una» and keeps candidate order", "crear una carpeta", undefined, ["files", "zip"]],
    ["accents and case do not count; the title match comes first", "ESPACIO EN DISCO", undefined, ["disk", "temp", "modules"]],
    ["nothing matches", "xyzzy", undefined, []],
  ];
  it.each(cases)("%s", (_name, query, folder, expected) => {
    expect(searchTools(query, folder)).toEqual(expected);
  });

  it("a search of stop words only lists every candidate, suggestions first", () => {
    const all = searchTools("de la", git);
    expect(all).toHaveLength(50);
    expect(all.slice(0, 10)).toEqual(suggestedTools(git));
    expect(all.slice(10)).toEqual(TOOLS.map((t) => t.id).filter((id) => !suggestedTools(git).includes(id)));
  });
});
