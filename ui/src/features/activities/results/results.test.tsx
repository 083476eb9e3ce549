import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSnapshot, type Notice } from "../../../lib/store";
import { emptySnapshot, type FakeCore, settle } from "../../../lib/testing/fakeCore";
import { clearPage, freshPage } from "../../../lib/testing/page";
import { activity, provider, session, termRun } from "../../../lib/testing/fixtures";
import type { Activity, GitChange, GitRepoStatus, LargeFilesResult, ScriptsResult, Session } from "../../../lib/types";
import { DiffSheet, DiffView, FilesResult, GitResultView, ScanProgress, ScriptConfirm, ScriptsView } from ".";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function setup(over: { sessions?: Session[]; activeProvider?: "gemini" | null } = {}) {
  loadSnapshot(
    emptySnapshot({
      folder: WEB,
      folders: [WEB],
      sessions: over.sessions ?? [],
      activeProvider: over.activeProvider ?? null,
      providers: [provider({ id: "gemini", configured: over.activeProvider === "gemini", model: "gemini-pro" })],
    }),
  );
}

function show(node: preact.ComponentChild) {
  act(() => render(node, root));
}

const all = () => document.body;
function button(text: string, within: ParentNode = all()): HTMLButtonElement {
  const found = [...within.querySelectorAll("button")].find(
    (b) => b.textContent!.trim() === text || b.getAttribute("aria-label") === text,
  );
  if (!found) throw new Error(`no button «${text}» in: ${within.textContent}`);
  return found;
}
const hasButton = (text: string) => [...all().querySelectorAll("button")].some((b) => b.textContent!.trim() === text || b.getAttribute("aria-label") === text);
const press = async (b: HTMLElement) => {
  await act(async () => {
    b.click();
    await settle();
  });
};
async function type(el: HTMLInputElement, value: string) {
  await act(async () => {
    el.value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function key(el: HTMLElement, k: string, init: KeyboardEventInit = {}) {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
    await settle();
  });
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});
afterEach(() => {
  clearPage(root, core);
  vi.restoreAllMocks();
});

const files = (over: Partial<LargeFilesResult> = {}): LargeFilesResult => ({
  root: WEB,
  limit: 100,
  hideTechnical: true,
  hiddenDirs: 2,
  distribution: [
    ["src/", 600],
    ["(archivos sueltos)", 400],
  ],
  files: [
    { name: "video.mp4", path: `${WEB}/media/video.mp4`, parent: `${WEB}/media`, size: 0 },
    { name: "a.txt", path: `${WEB}/a.txt`, parent: WEB, size: 0 },
  ],
  scannedFiles: 2,
  scannedDirs: 1,
  totalBytes: 1000,
  skipped: [{ path: `${WEB}/secreto`, reason: "Permiso denegado" }],
  skippedTotal: 3,
  symlinksSkipped: 0,
  cancelled: true,
  durationMs: 40,
  ...over,
});

describe("largest files", () => {
  it("reruns with the chosen limit and flag, drills into top folders, and shows every part of the result", async () => {
    setup();
    core.on("rerun_activity", () => null).on("reveal_path", () => null);
    const drilled: string[] = [];
    const a = activity({ id: "f1" });
    show(<FilesResult activity={a} result={files()} onDrill={(l) => drilled.push(l)} />);
    const choice = root.querySelector('[role="radiogroup"][aria-label="Cuántos archivos"]')!;
    expect([...choice.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["10", "25", "50", "100"]);
    await press(button("25", choice));
    const box = root.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(box.checked).toBe(true);
    await press(box);
    expect(core.callsOf("rerun_activity").map((c) => c.args)).toEqual([
      { id: "f1", action: { type: "largeFiles", limit: 25, hideTechnical: true } },
      { id: "f1", action: { type: "largeFiles", limit: 100, hideTechnical: false } },
    ]);

    const text = root.textContent!;
    expect(text).toContain(`Carpeta examinada: ${WEB} · sin 2 carpetas técnicas (node_modules, .git, target…)`);
    expect(text).toContain("Cancelada · resultados parciales");
    // Only a top folder can be drilled into.
    await press(button("↳ src/"));
    expect(drilled).toEqual(["src/"]);
    expect(hasButton("↳ (archivos sueltos)")).toBe(false);
    expect([...root.querySelectorAll('[role="meter"]')].map((m) => m.getAttribute("aria-valuenow"))).toEqual(["600", "400"]);

    // A 0-byte largest file: every bar at the minimum.
    const bars = [...root.querySelectorAll<HTMLElement>(".result-bar > span")].map((b) => b.style.width);
    expect(bars).toEqual(["3%", "3%"]);
    const rows = [...root.querySelectorAll(".files-result__files li")].map((li) => li.textContent);
    expect(rows[0]).toContain("video.mp4media");
    expect(rows[1]).toContain("En la carpeta principal");
    expect(root.querySelector("ol")!.getAttribute("aria-label")).toBe("2 archivos ordenados por tamaño");
    expect(text).toContain("Revisados 2 archivos en 1 carpeta (1000 B) en 40 ms.");
    expect(text).toContain("No se pudieron leer 3 elementos: el resultado es parcial.");
    expect(text).toContain(`${WEB}/secreto — Permiso denegado`);
    expect(text).toContain("y 2 más…");

    await press(button("Mostrar en la carpeta: a.txt"));
    expect(core.callsOf("reveal_path").map((c) => c.args)).toEqual([{ path: `${WEB}/a.txt` }]);
  });

  it("copies a file's path, and a nested result has no controls", async () => {
    setup();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    show(<FilesResult activity={activity({ id: "f1" })} result={files({ files: [] })} nested />);
    expect(root.querySelector('[role="radiogroup"]')).toBeNull();
    expect(root.querySelector('input[type="checkbox"]')).toBeNull();
    expect(root.textContent).toContain("No se encontraron archivos en esta carpeta.");
    show(<FilesResult activity={activity({ id: "f1" })} result={files()} nested />);
    await press(button("Copiar la ruta de video.mp4"));
    expect(writeText).toHaveBeenCalledWith(`${WEB}/media/video.mp4`);
    expect(notices).toEqual([{ tone: "info", text: "Ruta copiado." }]);
  });

  it("scan progress: a waiting line before the first count, then counts, unreadable entries and the current path", () => {
    setup();
    show(<ScanProgress activity={activity({ id: "s", status: "running" })} />);
    expect(root.textContent).toContain(`Examinando ${WEB}`);
    expect(root.textContent).toContain("Preparando el recorrido…");
    expect(root.querySelector('[role="progressbar"]')!.getAttribute("aria-label")).toBe("Buscando archivos");
    const progress = { scannedFiles: 12345, scannedDirs: 40, skipped: 2, bytes: 0, current: `${WEB}/node_modules/x` };
    show(<ScanProgress activity={activity({ id: "s", status: "running", progress })} />);
    expect(root.querySelector('[aria-live="polite"]')!.textContent).toBe("12.345 archivos y 40 carpetas revisados · 2 sin poder leer");
    expect(root.querySelector<HTMLElement>(".scan-progress__current")!.title).toBe(`${WEB}/node_modules/x`);
  });
});

describe("diff view", () => {
  const lines = (n: number, tag = "l") => Array.from({ length: n }, (_, i) => `${tag}${i + 1}\n`).join("");

  it("pages through a long text and starts again on page 1 when the text changes", async () => {
    show(<DiffView text={lines(150)} label="Diferencias" />);
    const nav = root.querySelector('nav[aria-label="Páginas de Diferencias"]')!;
    expect(nav.textContent).toContain("Página 1 de 2");
    expect(button("Anterior").disabled).toBe(true);
    await press(button("Siguiente"));
    expect(nav.textContent).toContain("Página 2 de 2");
    expect(button("Siguiente").disabled).toBe(true);
    expect(root.querySelector("pre")!.textContent!.startsWith("l101\n")).toBe(true);
    show(<DiffView text={lines(150, "m")} label="Diferencias" />);
    expect(root.textContent).toContain("Página 1 de 2");
    expect(root.querySelector("pre")!.textContent!.startsWith("m1\n")).toBe(true);
  });

  it("one page has no navigation, an empty text says so, and markup in a diff stays text", () => {
    show(<DiffView text={"+<img src=x onerror=alert(1)>\n"} label="Diferencias" patch />);
    expect(root.querySelector("nav")).toBeNull();
    expect(root.querySelector("img")).toBeNull();
    expect(root.querySelector(".diff--add")!.textContent).toBe("+<img src=x onerror=alert(1)>\n");
    show(<DiffView text="" label="Antes" />);
    expect(root.textContent).toBe("Sin cambios de contenido.");
  });
});

describe("diff sheet", () => {
  const a = activity({ id: "g1" });

  it("asks for the diff, shows it, and ignores an answer for a path it no longer shows", async () => {
    const held = core.hold("git_diff");
    const closed = vi.fn();
    show(<DiffSheet activity={a} path="src/a.ts" staged={false} onClose={closed} />);
    await act(settle);
    const dialog = all().querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute("aria-label")).toBe("Cambios en src/a.ts");
    expect(dialog.textContent).toContain("Cargando…");
    show(<DiffSheet activity={a} path="src/b.ts" staged onClose={closed} />);
    await act(settle);
    expect(core.callsOf("git_diff").map((c) => c.args)).toEqual([
      { id: "g1", path: "src/a.ts", staged: false },
      { id: "g1", path: "src/b.ts", staged: true },
    ]);
    await act(async () => {
      held[0].resolve({ text: "@@ a @@\n+viejo\n", binary: false, truncated: false });
      await settle();
    });
    expect(all().textContent).not.toContain("viejo");
    expect(all().textContent).toContain("Cargando…");
    await act(async () => {
      held[1].resolve({ text: "diff --git a/b b/b\n@@ b @@\n+nuevo\n", binary: false, truncated: true });
      await settle();
    });
    const body = all().querySelector(".sheet__body")!.textContent!;
    expect(body).toContain("@@ b @@\n+nuevo\n");
    expect(body).not.toContain("diff --git");
    expect(body).toContain("Solo el principio");
    await press(button("Listo"));
    expect(closed).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a failure shows its sentence inside the sheet", () => Promise.reject("No se pudo leer el archivo."), ["No se pudo leer el archivo."]],
    ["a binary file", () => ({ text: "", binary: true, truncated: false }), ["Archivo binario"]],
    [
      "a large file from its start, with no preview before and an empty end after",
      () => ({ text: "", binary: false, truncated: true, excerpts: { line: null, before: null, after: "", sizes: [0, 2048] } }),
      ["Archivo grande · solo el principio", "Antes · 0 B", "Vista previa omitida.", "Después · 2,0 KB", "Fin del archivo"],
    ],
    [
      "a large file from a line",
      () => ({ text: "", binary: false, truncated: true, excerpts: { line: 1200, before: "uno\n", after: "dos\n", sizes: [10, 12] } }),
      ["Desde la línea 1200", "Antes · 10 B", "uno", "Después · 12 B", "dos"],
    ],
  ])("%s", async (_, answer, expected) => {
    core.on("git_diff", answer as () => unknown);
    show(<DiffSheet activity={a} path="big.bin" staged={false} onClose={() => {}} />);
    await act(settle);
    const body = all().querySelector(".sheet__body")!.textContent!;
    for (const e of expected) expect(body).toContain(e);
    expect(body).not.toContain("Solo el principio");
  });

  it("Escape and the backdrop close it", async () => {
    core.on("git_diff", () => ({ text: "", binary: false, truncated: false }));
    const closed = vi.fn();
    show(<DiffSheet activity={a} path="a" staged={false} onClose={closed} />);
    await act(settle);
    await key(all().querySelector('[role="dialog"]')!, "Escape");
    const backdrop = all().querySelector(".sheet-backdrop")!;
    await act(async () => {
      backdrop.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(closed).toHaveBeenCalledTimes(2);
  });
});

describe("git result", () => {
  const change = (path: string, code: string, label: string, origPath: string | null = null): GitChange => ({ path, origPath, code, label });
  const repo = (over: Partial<GitRepoStatus> = {}) => ({
    state: "repository" as const,
    root: WEB,
    branch: "main",
    upstream: "origin/main",
    ahead: 2,
    behind: 1,
    staged: [change("src/new.ts", "R", "Renombrado", "src/old.ts")],
    unstaged: [change("app.js", "M", "Modificado"), change("gone.txt", "D", "Eliminado")],
    untracked: [change("notas.md", "?", "Nuevo")],
    conflicted: [],
    clean: false,
    ...over,
  });
  const git = (id = "g1", over: Partial<Activity> = {}) => activity({ id, ...over });

  it("a list cut by the core says how many changes it left out, and its heading counts them all", () => {
    setup();
    const many = Array.from({ length: 3 }, (_, i) => change(`f${i}.txt`, "?", "Nuevo"));
    show(<GitResultView activity={git()} result={repo({ untracked: many, untrackedOmitted: 4998, stagedOmitted: 0 })} />);
    const group = root.querySelector('[aria-label="Archivos nuevos"]')!;
    expect(group.querySelector("h4")!.textContent).toBe("Archivos nuevos · 5001");
    expect(group.querySelector(".git-group__more")!.textContent).toBe("y 4998 más");
    expect(root.querySelector('[aria-label="Preparados para guardar"] .git-group__more')).toBeNull();
  });

  it("lists the groups, stages and unstages files and whole groups, and opens a file's diff", async () => {
    setup();
    core.on("git_op", () => null).on("git_diff", () => ({ text: "@@ x @@\n+y\n", binary: false, truncated: false }));
    const beforeOverlay = vi.fn();
    show(<GitResultView activity={git()} result={repo()} beforeOverlay={beforeOverlay} />);
    const text = root.textContent!;
    expect(text).toContain("Rama main → origin/main");
    expect(text).toContain("2 por subir");
    expect(text).toContain("1 por bajar");
    expect([...root.querySelectorAll(".git-group h4")].map((h) => h.textContent)).toEqual([
      "Preparados para guardar · 1",
      "Cambios sin preparar · 2",
      "Archivos nuevos · 1",
    ]);
    expect(text).toContain("src/old.ts → src/new.ts");

    await press(button("Quitar src/new.ts de preparados"));
    await press(button("Preparar app.js"));
    await press(button("Preparar todos", root.querySelector('[aria-label="Cambios sin preparar"]')!));
    await press(button("Quitar todos"));
    await press(button("Bajar cambios (pull)"));
    await press(button("Subir cambios (push) · 2"));
    expect(core.callsOf("git_op").map((c) => c.args)).toEqual([
      { id: "g1", op: { type: "unstage", paths: ["src/new.ts"] } },
      { id: "g1", op: { type: "stage", paths: ["app.js"] } },
      { id: "g1", op: { type: "stage", paths: ["app.js", "gone.txt"] } },
      { id: "g1", op: { type: "unstage", paths: ["src/new.ts"] } },
      { id: "g1", op: { type: "pull" } },
      { id: "g1", op: { type: "push" } },
    ]);

    // A deleted file has neither a diff nor a file-manager button.
    expect(hasButton("Ver cambios de gone.txt")).toBe(false);
    expect(hasButton("Mostrar en la carpeta: gone.txt")).toBe(false);
    expect(hasButton("Mostrar en la carpeta: app.js")).toBe(true);

    expect(beforeOverlay).not.toHaveBeenCalled();
    await press(button("Ver cambios de src/new.ts"));
    await act(settle);
    expect(beforeOverlay).toHaveBeenCalledTimes(1);
    expect(core.callsOf("git_diff").map((c) => c.args)).toEqual([{ id: "g1", path: "src/new.ts", staged: true }]);
    expect(all().querySelector('[role="dialog"]')!.textContent).toContain("+y");
  });

  it("while the activity or its last run is running every operation is disabled", () => {
    setup();
    for (const a of [git("g1", { status: "running" }), git("g2", { runs: [termRun({ running: true })] })]) {
      show(<GitResultView activity={a} result={repo({ upstream: null })} />);
      for (const label of ["Quitar src/new.ts de preparados", "Preparar app.js", "Quitar todos", "Preparar todos", "Guardar cambios", "Publicar rama…"]) {
        expect(button(label).disabled, label).toBe(true);
      }
      // Looking at a diff changes nothing, so it stays available.
      expect(button("Ver cambios de app.js").disabled).toBe(false);
    }
  });

  it.each([
    ["not installed", { state: "notInstalled", message: "Git no está instalado." }, "Git no está instalado."],
    ["not a repository", { state: "notRepository", folder: WEB }, "No es un repositorio Git"],
    ["clean", repo({ clean: true, staged: [], unstaged: [], untracked: [] }), "Sin cambios"],
    ["a detached head", repo({ branch: null, upstream: null, clean: true }), "Sin rama (HEAD separado)"],
    ["a state the page does not know", { state: "<b>otro</b>", message: "<i>x</i>" }, ""],
  ])("%s", (_, result, want) => {
    setup();
    show(<GitResultView activity={git()} result={result as never} />);
    if (want === "") expect(root.childNodes.length).toBe(0);
    expect(root.textContent).toContain(want);
    expect(root.querySelector(".git-group")).toBeNull();
  });

  it("names with markup or control characters are shown as visible text", () => {
    setup();
    const evil = "<b>x</b>\u001b[2J\u202Etxt.exe";
    show(<GitResultView activity={git()} result={repo({ branch: "feat/<i>\u0007", upstream: null, staged: [change(evil, "A", "<u>Añadido</u>")] })} />);
    expect(root.querySelector("b, i, u")).toBeNull();
    expect(root.textContent).toContain("Rama feat/<i>\u2407");
    const path = root.querySelector(".git-change__path")!;
    expect(path.textContent).toBe("<b>x</b>\u241b[2J<U+202E>txt.exe");
    expect(root.textContent).toContain("<u>Añadido</u>");
    expect(root.textContent).not.toMatch(/[\u0000-\u001f\u202e]/);
  });

  it("publishing asks once more, and a new branch disarms it", async () => {
    setup();
    core.on("git_op", () => null);
    const result = repo({ upstream: null, staged: [] });
    show(<GitResultView activity={git()} result={result} />);
    expect(hasButton("Bajar cambios (pull)")).toBe(false);
    await press(button("Publicar rama…"));
    await press(button("Cancelar"));
    await press(button("Publicar rama…"));
    show(<GitResultView activity={git()} result={{ ...result, branch: "otra" }} />);
    expect(hasButton("Confirmar subida a origin/otra")).toBe(false);
    await press(button("Publicar rama…"));
    await press(button("Confirmar subida a origin/otra"));
    expect(core.callsOf("git_op").map((c) => c.args)).toEqual([{ id: "g1", op: { type: "publish", branch: "otra" } }]);
    expect(hasButton("Publicar rama…")).toBe(true);
  });

  describe("commit box", () => {
    const field = () => root.querySelector<HTMLInputElement>('input[aria-label="Mensaje del commit"]')!;

    it("commits the text as typed with Enter, empties the field on success and keeps it on failure", async () => {
      setup();
      let fail = false;
      core.on("git_op", () => (fail ? Promise.reject("No se pudo guardar.") : null));
      show(<GitResultView activity={git()} result={repo()} />);
      expect(field().maxLength).toBe(200);
      expect(field().placeholder).toBe("Qué has cambiado (mensaje del commit)");
      expect(hasButton("Proponer")).toBe(false);
      expect(button("Guardar cambios").disabled).toBe(true);
      await type(field(), "   ");
      expect(button("Guardar cambios").disabled).toBe(true);
      await key(field(), "Enter");
      await type(field(), " Arregla el menú ");
      // Enter that ends an input-method composition is not a commit.
      await key(field(), "Enter", { isComposing: true });
      expect(core.callsOf("git_op")).toEqual([]);
      fail = true;
      await key(field(), "Enter");
      expect(field().value).toBe(" Arregla el menú ");
      expect(notices).toEqual([{ tone: "error", text: "No se pudo guardar." }]);
      fail = false;
      await press(button("Guardar cambios"));
      expect(field().value).toBe("");
      expect(core.callsOf("git_op").map((c) => c.args)).toEqual([
        { id: "g1", op: { type: "commit", message: " Arregla el menú " } },
        { id: "g1", op: { type: "commit", message: " Arregla el menú " } },
      ]);
    });

    it("Proponer fills the field, but never over what the person typed meanwhile", async () => {
      setup({ activeProvider: "gemini" });
      const held = core.hold("suggest_commit_message");
      show(<GitResultView activity={git()} result={repo()} />);
      const propose = button("Proponer");
      expect(propose.title).toBe("Solo se envían los nombres de los archivos preparados");
      await press(propose);
      expect(button("Pensando…").disabled).toBe(true);
      expect(core.callsOf("suggest_commit_message").map((c) => c.args)).toEqual([{ id: "g1", provider: "gemini", model: "gemini-pro" }]);
      await act(async () => {
        held[0].resolve("Renombra old a new");
        await settle();
      });
      expect(field().value).toBe("Renombra old a new");

      await press(button("Proponer"));
      await type(field(), "Mi mensaje");
      await act(async () => {
        held[1].resolve("Otra propuesta");
        await settle();
      });
      expect(field().value).toBe("Mi mensaje");
      expect(button("Proponer").disabled).toBe(false);

      await press(button("Proponer"));
      await act(async () => {
        held[2].reject("La IA no respondió.");
        await settle();
      });
      expect(field().value).toBe("Mi mensaje");
      expect(notices).toEqual([{ tone: "error", text: "La IA no respondió." }]);
    });
  });
});

describe("scripts", () => {
  const result = (over: Partial<ScriptsResult> = {}): ScriptsResult => ({
    found: true,
    searchedFrom: WEB,
    packageJson: `${WEB}/package.json`,
    dir: WEB,
    projectName: "tienda",
    manager: { name: "npm", detectedBy: "package-lock.json" },
    scripts: [{ name: "dev", command: "vite --port 5173" }],
    ...over,
  });
  const REFUSED = `Abre una terminal libre en ${WEB} y actualiza la lista de scripts.`;

  it("runs a script in the folder's free terminal and hands the new activity on", async () => {
    setup({ sessions: [session({ id: "t1" })] });
    const started = activity({ id: "run1" });
    core.on("start_action", () => started);
    const onStart = vi.fn();
    show(<ScriptsView activity={activity({ id: "s1" })} result={result()} onStart={onStart} />);
    expect(root.textContent).toContain("tienda");
    expect(root.textContent).toContain("Gestor detectado por package-lock.json.");
    await press(button("Ejecutar el script dev"));
    expect(core.callsOf("start_action").map((c) => c.args)).toEqual([
      {
        folder: WEB,
        action: { type: "runScript", name: "dev" },
        values: { scriptDir: WEB, scriptCommand: "vite --port 5173" },
        expectedCwd: WEB,
        target: { type: "session", id: "t1" },
      },
    ]);
    expect(onStart).toHaveBeenCalledWith(started);
    expect(notices).toEqual([]);
  });

  it.each([
    ["the focused terminal stands in another folder", [session({ id: "t1", cwd: `${WEB}/api` })], {}, {}],
    ["the focused terminal is busy", [session({ id: "t1", busy: "npm test" })], {}, {}],
    ["the terminal has not told its folder yet", [session({ id: "t1", cwd: null })], {}, {}],
    ["there is no terminal", [], {}, {}],
    ["the activity's own terminal has closed", [session({ id: "t1" })], { session: "gone" }, {}],
    ["the result has no folder", [session({ id: "t1" })], {}, { dir: null }],
  ])("refuses before any call when %s", async (_, sessions, over, res) => {
    setup({ sessions });
    core.on("start_action", () => activity({ id: "x" }));
    show(<ScriptsView activity={activity({ id: "s1", ...over })} result={result(res)} />);
    await press(button("Ejecutar el script dev"));
    expect(core.callsOf("start_action")).toEqual([]);
    expect(notices).toEqual([{ tone: "info", text: REFUSED }]);
  });

  it("the activity's own terminal is used over the focused one", async () => {
    setup({ sessions: [session({ id: "t1", used: 9 }), session({ id: "t2", number: 2 })] });
    core.on("start_action", () => Promise.reject("La terminal está ocupada."));
    show(<ScriptsView activity={activity({ id: "s1", session: "t2" })} result={result()} />);
    await press(button("Ejecutar el script dev"));
    expect(core.callsOf("start_action")[0].args.target).toEqual({ type: "session", id: "t2" });
    expect(notices).toEqual([{ tone: "error", text: "La terminal está ocupada." }]);
  });

  it.each([
    [{ found: false }, "Sin package.json"],
    [{ scripts: [] }, "El package.json no define scripts."],
  ])("%j reads «%s»", (over, want) => {
    setup();
    show(<ScriptsView activity={activity({ id: "s1" })} result={result(over)} />);
    expect(root.textContent).toContain(want);
    expect(root.querySelector("li")).toBeNull();
  });

  describe("confirmation", () => {
    const preview = { name: "dev", command: "vite", dir: WEB, manager: { name: "npm", detectedBy: "package-lock.json" }, runLine: "npm run dev" };

    it("a quick run can be trusted from now on; both answers are held while a call runs", async () => {
      setup();
      const held = core.hold("confirm_activity");
      show(<ScriptConfirm activity={activity({ id: "c1" })} preview={preview} />);
      const group = root.querySelector('[role="group"]')!;
      expect(group.getAttribute("aria-label")).toBe("Confirmar ejecución del script");
      expect(group.textContent).toContain("¿Ejecutar este script?");
      expect(group.textContent).toContain("Gestor detectado por package-lock.json. Nada se ejecuta hasta que lo confirmes.");
      expect([...group.querySelectorAll("dt")].map((d) => d.textContent)).toEqual(["Script", "Contenido", "Directorio", "Comando"]);
      expect(group.textContent).toContain("No volver a preguntar por «dev» en esta carpeta");
      await press(group.querySelector<HTMLInputElement>('input[type="checkbox"]')!);
      await press(button("Ejecutar"));
      expect(button("Ejecutar").disabled).toBe(true);
      expect(button("No ejecutar").disabled).toBe(true);
      await act(async () => {
        held[0].resolve(activity({ id: "c1" }));
        await settle();
      });
      expect(button("Ejecutar").disabled).toBe(false);
      expect(core.callsOf("confirm_activity").map((c) => c.args)).toEqual([{ id: "c1", command: null, trust: true }]);
    });

    it("a run the AI asked for offers no trust and declines on No ejecutar", async () => {
      setup();
      core.on("confirm_activity", () => null).on("decline_activity", () => null);
      show(<ScriptConfirm activity={activity({ id: "c2", origin: { kind: "ai", provider: "gemini", model: "m" } })} preview={preview} />);
      expect(root.querySelector('input[type="checkbox"]')).toBeNull();
      await press(button("Ejecutar"));
      await press(button("No ejecutar"));
      expect(core.callsOf("confirm_activity").map((c) => c.args)).toEqual([{ id: "c2", command: null, trust: false }]);
      expect(core.callsOf("decline_activity").map((c) => c.args)).toEqual([{ id: "c2" }]);
    });
  });
});
