import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { EMPTY_VALUES, resolveRecipe, type RecipeArgs, type RecipeSpec, type RecipeValues } from "../kit/recipe";
import {
  addCommand,
  changedLines,
  NODE_RECIPE,
  packageCommand,
  parseWingetTable,
  pathDuplicates,
  PROJECT_RECIPE,
  updateCommand,
  VARIABLES_RECIPE,
  VENV_RECIPE,
  wingetCommand,
  type PackageOperation,
} from "./development-logic";

describe("packageCommand", () => {
  const cases: [string, PackageOperation, string, boolean, string][] = [
    ["npm", "install", "", false, "npm install"],
    ["bun", "install", "", false, "bun install"],
    ["npm", "add", "lodash", false, "npm install lodash"],
    ["npm", "add", "vitest", true, "npm install -D vitest"],
    ["pnpm", "add", "vitest", true, "pnpm add -D vitest"],
    ["yarn", "add", "@acme/ui", false, "yarn add @acme/ui"],
    ["bun", "add", "Left.Pad_2", false, "bun add Left.Pad_2"],
    ["npm", "update", "react", true, "npm update react"],
    ["pnpm", "update", "react", false, "pnpm update react"],
    ["yarn", "update", "react", false, "yarn upgrade react"],
    ["npm", "remove", "react", false, "npm uninstall react"],
    ["bun", "remove", "react", false, "bun remove react"],
    ["cargo", "install", "", false, ""],
    ["npm", "add", "two words", false, ""],
    ["npm", "add", "-g", false, ""],
    ["npm", "add", "a;rm -rf ~", false, ""],
    ["npm", "add", "@/x", false, ""],
    ["npm", "add", "", false, ""],
  ];
  it.each(cases)("%s %s «%s» (dev %s)", (manager, op, name, dev, command) => expect(packageCommand(manager, op, name, dev)).toBe(command));

  it("adds a version or tag only when it has a plain shape", () => {
    expect(addCommand("npm", "react", "18.3.1", false)).toBe("npm install react@18.3.1");
    expect(addCommand("pnpm", "@acme/ui", "next", true)).toBe("pnpm add -D @acme/ui@next");
    expect(addCommand("npm", "react", "", false)).toBe("npm install react");
    expect(addCommand("npm", "react", "^18", false)).toBe("");
    expect(addCommand("npm", "react", "1 && id", false)).toBe("");
  });

  it("updates with yarn upgrade for yarn 1, yarn up later, and not while the version is unknown", () => {
    expect(updateCommand("yarn", "react", "1.22.19")).toBe("yarn upgrade react");
    expect(updateCommand("yarn", "react", "4.1.0")).toBe("yarn up react");
    expect(updateCommand("yarn", "react", null)).toBe("");
    expect(updateCommand("npm", "react", null)).toBe("npm update react");
  });

  it("lists the lines a change added and removed", () => {
    expect(changedLines(["a · 1 · Producción", "b · 2 · Desarrollo"], ["a · 1.1 · Producción", "b · 2 · Desarrollo"])).toEqual([
      "+ a · 1.1 · Producción",
      "- a · 1 · Producción",
    ]);
  });
});

describe("parseWingetTable", () => {
  const table = [
    "\u001b[2K   - \r\u001b[2K",
    "Nombre               Id                         Versión      Disponible Origen",
    "--------------------------------------------------------------------------------",
    "Microsoft Edge       Microsoft.Edge             120.0.2210   121.0.1    winget",
    "7-Zip 23.01 (x64)    7zip.7zip                  23.01                   winget",
    "Visual Studio Code   Microsoft.VisualStudioCod… 1.85.1       1.86.0     winget",
    "Un nombre muy largo…Git.Git                     2.43.0                  winget",
    "2 actualizaciones disponibles.",
  ].join("\r\n");

  it("reads full ids and leaves out the ones winget cut short", () => {
    expect(parseWingetTable(table)).toEqual([
      { name: "Microsoft Edge", id: "Microsoft.Edge", version: "120.0.2210", next: "121.0.1" },
      { name: "7-Zip 23.01 (x64)", id: "7zip.7zip", version: "23.01", next: "" },
    ]);
  });

  it("reads an English table without an available column", () => {
    const english = ["Name    Id        Version", "-------------------------", "Git     Git.Git   2.43.0", ""].join("\n");
    expect(parseWingetTable(english)).toEqual([{ name: "Git", id: "Git.Git", version: "2.43.0", next: "" }]);
  });

  const empty: [string, string][] = [
    ["no separator line", "Name Id Version\nGit Git.Git 2.43.0"],
    ["a header without an id column", "Nombre   Versión\n--------------\nGit      2.43"],
    ["a header without a version column", "Nombre   Id\n--------------\nGit      Git.Git"],
    ["a message instead of a table", "No se encontró ningún paquete que coincida con los criterios de entrada."],
  ];
  it.each(empty)("gives no rows for %s", (_name, text) => expect(parseWingetTable(text)).toEqual([]));

  it("quotes the id of a winget command and refuses other shapes", () => {
    expect(wingetCommand("install", "Git.Git")).toBe("winget install --id 'Git.Git' --exact --source winget");
    expect(wingetCommand("uninstall", "-h")).toBe("");
    expect(wingetCommand("upgrade", "Git.Git'; rm")).toBe("");
  });
});

describe("the PATH", () => {
  it("marks each directory already listed", () => {
    expect(pathDuplicates(["/usr/bin", "/usr/local/bin", "/usr/bin/", "/USR/bin", "/", ""], false)).toEqual([false, false, true, false, false, false]);
    expect(pathDuplicates(["C:\\Tools", "c:\\tools\\", "C:\\Other"], true)).toEqual([false, true, false]);
  });
});

const args = (values: Partial<RecipeValues>, over: Partial<RecipeArgs> = {}): RecipeArgs => ({
  platform: "linux",
  cwd: "/home/ana",
  values: { ...EMPTY_VALUES, ...values },
  ...over,
});
function commands(spec: RecipeSpec, a: RecipeArgs): Record<string, string> {
  const { recipe, args: fixed } = resolveRecipe(spec, a);
  const hidden = new Set(spec.hidden?.(fixed) ?? []);
  return Object.fromEntries((recipe?.actions ?? []).filter((x) => !hidden.has(x.label)).map((x) => [x.label, x.command]));
}

describe("recipes", () => {
  const projects: [string, Partial<RecipeValues>, string, string][] = [
    ["React by default", { text: "web" }, "linux", "npm create vite@latest 'web' -- --template react"],
    ["Vite", { text: "web", choice: "Vite" }, "linux", "npm create vite@latest 'web' -- --template vanilla"],
    ["Node.js", { text: "api", choice: "Node.js" }, "linux", "mkdir 'api' && (cd 'api' && npm init -y)"],
    [
      "Node.js on Windows",
      { text: "api", choice: "Node.js" },
      "windows",
      "New-Item -ItemType Directory -Path 'api' -ErrorAction Stop | Out-Null; Push-Location 'api' -ErrorAction Stop; try { npm init -y } finally { Pop-Location }",
    ],
    ["Python", { text: "datos", choice: "Python" }, "linux", "mkdir 'datos' && python -m venv 'datos'/.venv"],
    ["Rust", { text: "cli", choice: "Rust" }, "linux", "cargo new 'cli'"],
    ["a name with an accent", { text: "camión" }, "linux", ""],
    ["a name starting with a digit", { text: "1app" }, "linux", ""],
  ];
  it.each(projects)("creates a project: %s", (_name, values, platform, command) => {
    expect(commands(PROJECT_RECIPE, args(values, { platform }))["Crear proyecto"]).toBe(command);
  });

  it("offers node versions with a version of one to three numbers", () => {
    expect(commands(NODE_RECIPE, args({ text: "v22.14.0" }))).toEqual({
      "Ver instaladas": "nvm list",
      Instalar: "nvm install v22.14.0",
      "Usar versión": "nvm use v22.14.0",
      Disponibles: "nvm ls-remote --lts",
    });
    expect(commands(NODE_RECIPE, args({ text: "22.x" }))["Instalar"]).toBe("");
  });

  it("offers to create a venv only while its interpreter is missing, and to use it only once it exists", () => {
    const found = { loading: false, value: true };
    const missing = { loading: false, value: false };
    expect(Object.keys(commands(VENV_RECIPE, args({}, { probed: found })))).toEqual(["Activar", "Paquetes", "Desactivar"]);
    expect(commands(VENV_RECIPE, args({}, { probed: found }))).toEqual({
      Activar: ". ./.venv/bin/activate",
      Paquetes: "'/home/ana/.venv/bin/python' -m pip list",
      Desactivar: "deactivate",
    });
    expect(commands(VENV_RECIPE, args({ text: "env2" }, { probed: missing }))).toEqual({ Crear: "python3 -m venv env2", Desactivar: "deactivate" });
    expect(VENV_RECIPE.probe?.(args({ text: "../x" }))).toBeNull();
    expect(VENV_RECIPE.probe?.(args({ text: "" }, { platform: "windows", cwd: "C:\\p" }))).toBe("C:\\p\\.venv\\Scripts\\python.exe");
  });

  // What bash makes of the definition: the variable must hold exactly the typed value.
  const values = ["development", "  con espacios  ", "it's", "$(touch /tmp/nunca) `id` ${HOME}", "ñ €"];
  it.each(values)("defines a variable holding exactly «%s» in bash", (value) => {
    const define = commands(VARIABLES_RECIPE, args({ text: "MI_VAR", extra: value }))["Definir"];
    const out = execFileSync("bash", ["--noprofile", "--norc", "-c", `${define}; printenv MI_VAR`], { encoding: "utf8" });
    expect(out).toBe(`${value}\n`);
  });

  it("defines variables only with a name and a value that can be quoted, or the empty option", () => {
    expect(commands(VARIABLES_RECIPE, args({ text: "X", empty: true }))["Definir"]).toBe("export X=''");
    expect(commands(VARIABLES_RECIPE, args({ text: "X", extra: "" }))["Definir"]).toBe("");
    expect(commands(VARIABLES_RECIPE, args({ text: "X", extra: "a\nb" }))["Definir"]).toBe("");
    expect(commands(VARIABLES_RECIPE, args({ text: "1X", extra: "a" }))).toEqual({ Consultar: "", Definir: "", Quitar: "" });
    expect(commands(VARIABLES_RECIPE, args({ text: "PATH=x", extra: "a" }))["Quitar"]).toBe("");
    expect(commands(VARIABLES_RECIPE, args({ text: "X", extra: "a" }))).toEqual({ Consultar: "printenv X", Definir: "export X='a'", Quitar: "unset X" });
    expect(commands(VARIABLES_RECIPE, args({ text: "X", empty: true }, { platform: "windows" }))["Definir"]).toContain(
      "throw 'Esta versión de PowerShell no admite valores vacíos'",
    );
  });
});
