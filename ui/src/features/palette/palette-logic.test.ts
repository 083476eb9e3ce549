import { beforeEach, describe, expect, it } from "vitest";
import { getState, loadSnapshot, resetStore, setState } from "../../lib/store";
import { emptySnapshot } from "../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../lib/testing/fixtures";
import type { Activity, AppStateSnapshot, SavedCommand } from "../../lib/types";
import { buildEntries, filterEntries } from "./entries";
import { matcher } from "./fold";
import { historyRows, historyState } from "./history";
import { mergeHits, pageHits, snippet } from "./search";

const WEB = "/home/ana/web";
const API = "/home/ana/api";

const command = (id: string, folders: string[] = []): SavedCommand => ({
  id,
  title: `Cmd ${id}`,
  command: `echo ${id}`,
  icon: "rocket",
  createdAt: 0,
  folders,
  confirm: false,
});

function boot(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API], ...over }));
}

beforeEach(() => {
  localStorage.clear();
  resetStore();
});

describe("the palette's entries", () => {
  it("come in their order, the saved commands last", () => {
    boot({
      sessions: [session({ id: "t2", number: 2, cwd: `${WEB}/src` }), session({ id: "t1", number: 1 }), session({ id: "a1", folder: API, cwd: API })],
      commands: [command("global"), command("here", [WEB]), command("elsewhere", ["/srv/otro"])],
    });
    setState({
      sleeping: { [API]: [{ id: "z9", folder: API, number: 3, name: "Servidor", cwd: "/srv" }] },
      focusTerm: { [WEB]: "t2" },
      folderInfo: { [`${WEB}/src`]: { canonicalPath: `${WEB}/src`, exists: true, git: true, branch: "main", kinds: ["Node.js"], changes: 0, ahead: 0, behind: 0 } },
    });
    const rows = buildEntries(getState()).map((e) => [e.label, e.hint, e.tag ?? ""]);
    expect(rows).toEqual([
      ["Terminal 1", `web · ${WEB}`, "Ir a"],
      ["Terminal 2", `web · ${WEB}/src`, "Ir a"],
      ["Terminal 1", `api · ${API}`, "Ir a"],
      ["Servidor", "api · En reposo · /srv", "Ir a"],
      ["Cambiar directorio", "Ctrl+L", ""],
      ["Historial de ejecuciones", "Ctrl+F", ""],
      ["Procesos y puertos", "Terminales", ""],
      ["Modo concentración", "Ctrl+Mayús+Z", ""],
      ["Ver archivos grandes", "Herramienta", ""],
      ["Revisar cambios de Git", "Herramienta", ""],
      ["Ver scripts del proyecto", "Herramienta", ""],
      ["web", "Sesión · Ctrl+1", ""],
      ["api", "Sesión · Ctrl+2", ""],
      ["Abrir al lado: api", "Vista dividida · Ctrl+\\", ""],
      ["Buscar en todas las sesiones", "Ctrl+Mayús+F", ""],
      ["Nueva terminal", "Ctrl+T", ""],
      ["Dividir la terminal", "Ctrl+D", ""],
      ["Agregar comando", "Mis comandos", ""],
      ["Nueva sesión", "Elegir carpeta", ""],
      ["Ajustes", "Ctrl+,", ""],
      ["Cmd here", "echo here", "Ejecutar"],
      ["Cmd global", "echo global", "Ejecutar"],
    ]);
  });

  it("give a tenth session no shortcut, and close a split instead of opening beside", () => {
    const folders = Array.from({ length: 10 }, (_, i) => `/p/s${i + 1}`);
    boot({ folder: folders[0], folders });
    setState({ panes: [folders[0], folders[1]], focusPane: 0 });
    const entries = buildEntries(getState());
    const hints = entries.filter((e) => e.key.startsWith("session:")).map((e) => e.hint);
    expect(hints[8]).toBe("Sesión · Ctrl+9");
    expect(hints[9]).toBe("Sesión");
    expect(entries.some((e) => e.label === "Abrir al lado: s2")).toBe(false);
    expect(entries.find((e) => e.key === "unsplit")?.hint).toBe("Ctrl+\\");
  });

  it("leave out what needs a session when none is open", () => {
    boot({ folder: null, folders: [] });
    expect(buildEntries(getState()).map((e) => e.label)).toEqual([
      "Procesos y puertos",
      "Modo concentración",
      "Buscar en todas las sesiones",
      "Agregar comando",
      "Nueva sesión",
      "Ajustes",
    ]);
  });

  it.each([
    { name: "an empty query shows everything", query: "  ", labels: null },
    { name: "a folded query", query: "HIST", labels: ["Historial de ejecuciones", "Buscar «HIST» en las sesiones"] },
    { name: "a query on a hint", query: "mayús+f", labels: ["Buscar en todas las sesiones", "Buscar «mayús+f» en las sesiones"] },
    { name: "an accent the label lacks", query: "AJÚSTES", labels: ["Ajustes", "Buscar «AJÚSTES» en las sesiones"] },
    { name: "a query that matches nothing", query: "zzz", labels: ["Buscar «zzz» en las sesiones"] },
  ])("filter: $name", ({ query, labels }) => {
    boot();
    const all = buildEntries(getState());
    const shown = filterEntries(all, query, "linux");
    if (labels === null) expect(shown).toBe(all);
    else expect(shown.map((e) => e.label)).toEqual(labels);
  });

  it("opens the search with the query from its last entry", () => {
    boot();
    const last = filterEntries(buildEntries(getState()), " camión ", "linux").at(-1)!;
    expect(last.hint).toBe("Ctrl+Mayús+F");
    last.run();
    expect(getState()).toMatchObject({ searchOpen: true, searchSeed: "camión" });
  });
});

describe("the search's hits", () => {
  const hits = (query: string) => pageHits(getState(), matcher(query)).map((h) => [h.id, h.run, h.where, h.snippet]);

  it.each([
    {
      name: "a request and a title that both match give one Petición",
      acts: [activity({ id: "a", prompt: "Sube el camión", title: "Camión nuevo" })],
      query: "camion",
      expected: [["a", -1, "Petición", "Sube el camión"]],
    },
    {
      name: "a title matches only a block without runs",
      acts: [activity({ id: "a", title: "Camión" }), activity({ id: "b", title: "Camión", runs: [termRun({ command: "ls", running: false })] })],
      query: "camion",
      expected: [["a", -1, "Bloque", "Camión"]],
    },
    {
      name: "a command, else the first output line, labelled by the run when there are several",
      acts: [
        activity({
          id: "a",
          runs: [
            termRun({ command: "make camion", running: false }),
            termRun({ command: "ls", output: "uno\nsin camion aquí\notro camion\n", running: false }),
          ],
        }),
      ],
      query: "camion",
      expected: [
        ["a", 0, "Comando", "make camion"],
        ["a", 1, "Salida de ls", "sin camion aquí"],
      ],
    },
    {
      name: "an output whose accents are separate marks",
      acts: [
        activity({ id: "a", runs: [termRun({ command: "ls", output: "Camio\u0301n\n", running: false })] }),
        activity({ id: "b", runs: [termRun({ command: "ls", output: "Cami\u0301\u0301on\n", running: false })] }),
      ],
      query: "camion",
      expected: [
        ["b", 0, "Salida", "Cami\u0301\u0301on"],
        ["a", 0, "Salida", "Camio\u0301n"],
      ],
    },
    {
      name: "newest first, sessions that are listed only",
      acts: [
        activity({ id: "old", prompt: "camión viejo" }),
        activity({ id: "gone", folder: "/srv/quitada", prompt: "camión" }),
        activity({ id: "new", prompt: "camión nuevo" }),
      ],
      query: "camion",
      expected: [
        ["new", -1, "Petición", "camión nuevo"],
        ["old", -1, "Petición", "camión viejo"],
      ],
    },
  ] as { name: string; acts: Activity[]; query: string; expected: unknown[] }[])("$name", ({ acts, query, expected }) => {
    boot({ activities: acts });
    expect(hits(query)).toEqual(expected);
  });

  it("keeps the snippet's window on the original line", () => {
    const line = `${"x".repeat(100)} Camión ${"y".repeat(300)}`;
    const s = snippet(line, 101);
    expect(s.startsWith("…")).toBe(true);
    expect(s).toContain("Camión");
    expect(s.length).toBe(201);
    expect(snippet("  corto  ", 2)).toBe("corto");
  });

  it("stops at 100 hits", () => {
    boot({ activities: Array.from({ length: 150 }, (_, i) => activity({ id: `a${i}`, prompt: `er ${i}` })) });
    const found = pageHits(getState(), matcher("er"));
    expect(found).toHaveLength(100);
    expect(found[0].id).toBe("a149");
  });

  it("merges saved lines after the page's, once per run the page missed", () => {
    boot({
      activities: [
        activity({ id: "a", runs: [termRun({ command: "make camion", running: false })] }),
        activity({ id: "b", runs: [termRun({ command: "npm test", running: false })] }),
        activity({ id: "gone", folder: "/srv/quitada", runs: [termRun({ command: "x", running: false })] }),
      ],
    });
    const page = pageHits(getState(), matcher("camion"));
    const merged = mergeHits(getState(), page, [
      { id: "a", run: 0, line: 4, text: "camion en a" },
      { id: "b", run: 0, line: 12, text: "camion en b" },
      { id: "gone", run: 0, line: 1, text: "camion" },
      { id: "unknown", run: 0, line: 1, text: "camion" },
    ]);
    expect(merged.map((h) => [h.id, h.where, h.snippet])).toEqual([
      ["a", "Comando", "make camion"],
      ["b", "Salida completa · línea 12", "camion en b"],
    ]);
  });
});

describe("the run history", () => {
  const runs = [
    termRun({ command: "npm test", exitCode: 1, running: false, startedAt: 3000, output: "FAIL camión" }),
    termRun({ command: "ls", exitCode: 0, running: false, startedAt: 1000 }),
    termRun({ command: "npm run dev", running: true, startedAt: 5000 }),
  ];

  beforeEach(() => {
    boot({
      activities: [
        activity({ id: "a", session: "t1", runs: runs.slice(0, 2) }),
        activity({ id: "b", session: "t2", runs: runs.slice(2) }),
        activity({ id: "c", folder: API, runs: [termRun({ command: "otra", running: false })] }),
      ],
    });
  });

  it.each([
    { name: "every run of the folder, newest first", filter: {}, commands: ["npm run dev", "npm test", "ls"] },
    { name: "one terminal's", filter: { terminal: "t1" }, commands: ["npm test", "ls"] },
    { name: "errors only", filter: { errorsOnly: true }, commands: ["npm test"] },
    { name: "by command, lower-cased", filter: { text: " NPM " }, commands: ["npm run dev", "npm test"] },
    { name: "by output", filter: { text: "camión" }, commands: ["npm test"] },
    { name: "nothing left", filter: { text: "zzz", errorsOnly: true }, commands: [] },
  ])("$name", ({ filter, commands }) => {
    const rows = historyRows(getState(), WEB, { terminal: null, text: "", errorsOnly: false, ...filter });
    expect(rows.map((r) => r.run.command)).toEqual(commands);
  });

  it.each([
    { run: termRun({ running: true }), text: "En marcha", error: false },
    { run: termRun({ running: false, interrupted: true }), text: "Interrumpido", error: false },
    { run: termRun({ running: false, exitCode: null }), text: "Finalizado", error: false },
    { run: termRun({ running: false, exitCode: 0 }), text: "Correcto", error: false },
    { run: termRun({ running: false, exitCode: 127 }), text: "Código 127", error: true },
  ])("reads a run as $text", ({ run, text, error }) => {
    expect(historyState(run)).toEqual({ text, error });
  });
});
