import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Composer } from "../composer";
import type { ToolsPanelProps, ToolViews } from "../../lib/hosts";
import { applyEvent, getState, loadSnapshot, setState, type Notice } from "../../lib/store";
import { emptySnapshot, settle, type FakeCore } from "../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../lib/testing/fixtures";
import { clearPage, freshPage } from "../../lib/testing/page";
import type { Activity, ToolFiles } from "../../lib/types";
import { actions } from "../../lib/actions";
import { forgetFields } from "./kit/fields";
import { ToolsPanel } from "./tools-panel";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

const VIEWS: ToolViews = {
  ActionResult: ({ activity: a }) => <p class="stub-result">{a.id}</p>,
  FilesResult: ({ result }) => <p class="stub-files">{result.root}</p>,
  ScanProgress: () => <p class="stub-scan" />,
  PathTrail: ({ cwd }) => <nav class="stub-trail">{cwd}</nav>,
};
const HOSTS = { Tools: (p: ToolsPanelProps) => <ToolsPanel {...p} views={VIEWS} /> };

function listing(entries: ToolFiles["entries"], path = WEB): ToolFiles {
  return { path, parent: "/home/ana", entries, omitted: 0 };
}

async function boot() {
  if (fakeTime) vi.useFakeTimers();
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1", tracked: true })] }));
  core.on("folder_info", () => ({ canonicalPath: WEB, exists: true, git: true, branch: "main", kinds: [], changes: 0, ahead: 0, behind: 0 }));
  act(() => render(<Composer folder={WEB} hosts={HOSTS} />, root));
  await pause();
}

const field = () => root.querySelector<HTMLTextAreaElement>("textarea")!;
const panel = () => root.querySelector<HTMLDialogElement>('dialog[aria-label="Herramientas"]');
const rows = () => [...root.querySelectorAll(".tools-row:not([hidden]) strong")].map((s) => s.textContent);
const highlighted = () => root.querySelector(".tools-row.is-highlighted strong")?.textContent ?? null;

function button(name: string): HTMLButtonElement {
  const found = [...root.querySelectorAll<HTMLButtonElement>("button")].find(
    (b) => b.textContent?.trim() === name || b.getAttribute("aria-label") === name,
  );
  if (!found) throw new Error(`no button «${name}»`);
  return found;
}

// Fake timers stand in for the forms' typing delays; the cases that use them let time pass here.
let fakeTime = false;
async function pause() {
  if (fakeTime) await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
  else await settle();
}

async function click(name: string) {
  act(() => button(name).click());
  await pause();
}

async function type(text: string, el: HTMLInputElement | HTMLTextAreaElement = field()) {
  act(() => {
    el.value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await pause();
}

async function key(k: string, el: Element = field()) {
  const e = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
  act(() => {
    el.dispatchEvent(e);
  });
  await pause();
  return e;
}

async function openTools() {
  await click("Herramientas");
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  forgetFields();
});
afterEach(() => {
  vi.useRealTimers();
  fakeTime = false;
  clearPage(root, core);
});

describe("opening the panel from the composer", () => {
  it("the «Herramientas» button shows the catalogue, the field searches it, and the keys move through it", async () => {
    await boot();
    expect(panel()).toBeNull();
    await openTools();
    expect(panel()?.open).toBe(true);
    expect(field().getAttribute("aria-label")).toBe("Buscar herramientas");
    expect(root.querySelector(".tools-top h2")?.textContent).toMatch(/^Herramientas \d+$/);
    await type("crear una carpeta");
    expect(rows()).toEqual(["Archivos y carpetas", "Comprimir"]);
    expect(root.querySelector(".tools-top h2")?.textContent).toBe("2 resultados");
    expect(highlighted()).toBe("Archivos y carpetas");
    await key("ArrowDown");
    expect(highlighted()).toBe("Comprimir");
    await key("ArrowDown");
    expect(highlighted()).toBe("Archivos y carpetas");
    await key("ArrowUp");
    expect(root.querySelector(".sr-only[role=status]")?.textContent).toBe("Comprimir, 2 de 2");
    const enter = await key("Enter");
    expect(enter.defaultPrevented).toBe(true);
    expect(root.querySelector(".tools-head h2")?.textContent).toBe("Comprimir");
    expect(JSON.parse(localStorage.getItem("tevask-tools-recent")!)).toEqual(["zip"]);
  });

  it("a request to focus the composer made before «Herramientas» is clicked leaves the panel open", async () => {
    await boot();
    // Drawn, with its effects still waiting for a frame, as on a loaded machine.
    actions.focusComposer();
    for (let i = 0; i < 3; i++) await Promise.resolve();
    button("Herramientas").click();
    await pause();
    expect(panel()?.open).toBe(true);
  });

  it("an Enter right after the last key opens the tool, and that key's late turn leaves it open", async () => {
    await boot();
    await openTools();
    const el = field();
    // As in the window: each event in its own task, renders in a microtask, effects later.
    el.value = "comprimir";
    el.dispatchEvent(new Event("input", { bubbles: true }));
    await Promise.resolve();
    await Promise.resolve();
    el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    await settle();
    expect(root.querySelector(".tools-head h2")?.textContent).toBe("Comprimir");
  });

  it("Escape goes back one level at a time and finally leaves tools mode", async () => {
    await boot();
    await openTools();
    await click("Git · 9 herramientas");
    expect(rows()[0]).toBe("Cambios de Git");
    await type("histo");
    await key("Enter");
    expect(root.querySelector(".tools-head h2")?.textContent).toBe("Historial de Git");
    // Typing again returns to the results.
    await type("histor");
    expect(root.querySelector(".tools-head")).toBeNull();
    await key("Escape");
    expect(field().value).toBe("");
    expect(root.querySelector('.tools-cat[aria-pressed="true"]')?.textContent).toBe("Git");
    await key("Escape");
    expect(root.querySelector('.tools-cat[aria-pressed="true"]')?.textContent).toBe("Acceso rápido");
    await key("Escape");
    expect(panel()).toBeNull();
    expect(field().getAttribute("aria-label")).not.toBe("Buscar herramientas");
  });

  it("lists only the port tool for «liberar puerto», and says so when nothing matches", async () => {
    await boot();
    await openTools();
    await type("liberar puerto");
    expect(rows()).toEqual(["Puertos abiertos"]);
    await type("xyzzy");
    expect(rows()).toEqual([]);
    expect(root.querySelector(".tools-empty")?.textContent).toContain("No hay coincidencias");
    await click("Ver todas las herramientas");
    expect(field().value).toBe("");
    expect(root.querySelector('.tools-cat[aria-pressed="true"]')?.getAttribute("aria-label")).toMatch(/^Todas · \d+ herramientas$/);
    expect(rows()).toContain("Archivos y carpetas");
  });

  it.each([
    ["linux", 49, false],
    ["windows", 50, true],
  ])("offers winget only where it exists (%s)", async (platform, count, offered) => {
    await boot();
    setState({ platform });
    await openTools();
    expect(root.querySelector('.tools-cat[aria-label^="Todas · "]')?.getAttribute("aria-label")).toBe(`Todas · ${count} herramientas`);
    expect(root.querySelector('.tools-cat[aria-label^="Software · "]') !== null).toBe(offered);
    await type("winget");
    expect(rows().includes("Aplicaciones con WinGet")).toBe(offered);
  });

  it("a star in quick access keeps the rows where they are until the view changes", async () => {
    await boot();
    await openTools();
    const before = rows();
    const stars = () => [...root.querySelectorAll<HTMLButtonElement>(".tools-row:not([hidden]) .tools-row__star")];
    act(() => stars()[2].click());
    await settle();
    expect(rows()).toEqual(before);
    expect(stars()[2].getAttribute("aria-label")).toBe("Quitar de favoritas");
    act(() => root.querySelector<HTMLButtonElement>('[aria-label^="Todas · "]')!.click());
    await settle();
    await click("Acceso rápido");
    expect(rows()[0]).toBe(before[2]);
  });
});

describe("a file operation from review to run", () => {
  beforeEach(() => {
    fakeTime = true;
  });
  it("creates a folder through a reviewed command, run in the terminal and shown as done", async () => {
    core.on("tool_files", () => listing([{ name: "notas.txt", directory: false, size: 12, link: false }]));
    core.on("tool_query", (args) => (args.kind === "exists" ? false : null));
    let started: Activity | null = null;
    core.on("start_action", (args) => {
      started = activity({ id: "mk", session: "t1", status: "running", runs: [termRun({ command: (args.action as { command: string }).command })] });
      applyEvent({ kind: "snapshot", activity: started });
      return started;
    });
    await boot();
    await openTools();
    await type("archivos");
    await key("Enter");
    expect(root.querySelector(".stub-trail")?.textContent).toBe(WEB);
    expect(root.textContent).toContain("1 elemento");
    await click("Nueva carpeta");
    const name = root.querySelector<HTMLInputElement>(".tool-field input")!;
    await type("x", name);
    await click("Revisar comando");
    expect(root.querySelector(".tool-review h3")?.textContent).toBe("Nueva carpeta · x");
    expect(root.querySelector(".tool-review__command")?.textContent).toBe("mkdir -- '/home/ana/web/x'");
    expect(root.querySelector(".tools-head p")?.textContent).toBe("Revisa la operación antes de continuar");
    await click("Ejecutar");
    expect(core.callsOf("start_action").map((c) => c.args.action)).toEqual([{ type: "exec", command: "mkdir -- '/home/ana/web/x'" }]);
    expect(root.querySelector(".tool-feedback__status strong")?.textContent).toBe("En curso");
    applyEvent({
      kind: "snapshot",
      activity: { ...started!, status: "succeeded", runs: [termRun({ command: "mkdir -- '/home/ana/web/x'", running: false, exitCode: 0 })] },
    });
    await pause();
    expect(root.querySelector(".tool-feedback__status strong")?.textContent).toBe("Completado · código 0");
    expect(core.callsOf("tool_query").filter((c) => c.args.kind === "exists").at(-1)?.args).toEqual({ folder: WEB, kind: "exists", input: "/home/ana/web/x" });
  });

  it("«Editar» takes the command to the composer, asking first when another draft is there", async () => {
    core.on("tool_files", () => listing([]));
    core.on("tool_query", () => false);
    await boot();
    setState({ drafts: { "t1:cmd": { text: "npm test", start: 8, end: 8 } } });
    await openTools();
    await type("archivos");
    await key("Enter");
    await click("Nuevo archivo");
    await type("a.txt", root.querySelector<HTMLInputElement>(".tool-field input")!);
    await click("Revisar comando");
    await click("Editar");
    expect(root.textContent).toContain("Ya tienes un borrador de comando. Pulsa «Sustituir borrador» para editar este en su lugar.");
    await click("Sustituir borrador");
    expect(getState().drafts["t1:cmd"]?.text).toBe("(set -C; : > '/home/ana/web/a.txt')");
    expect(panel()).toBeNull();
    expect(field().value).toBe("(set -C; : > '/home/ana/web/a.txt')");
  });

  it("a name the shell could not be given safely never reaches a command", async () => {
    core.on("tool_files", () => listing([]));
    core.on("tool_query", () => false);
    await boot();
    await openTools();
    await type("archivos");
    await key("Enter");
    await click("Nueva carpeta");
    const input = root.querySelector<HTMLInputElement>(".tool-field input")!;
    for (const bad of ["a/b", "..", "factura\u202etxt", "tab\tdentro"]) {
      await type(bad, input);
      expect(button("Revisar comando").disabled, bad).toBe(true);
      expect(root.textContent).toContain("Revisa el nombre y el destino. Deben ser válidos y distintos del original.");
    }
    expect(core.callsOf("tool_query").filter((c) => c.args.kind === "exists")).toEqual([]);
    void notices;
  });
});

describe("the expanded panel", () => {
  it("has its own search, goes back with Escape and returns to its normal size", async () => {
    await boot();
    await openTools();
    await click("Ampliar");
    expect(panel()?.classList.contains("is-expanded")).toBe(true);
    const search = root.querySelector<HTMLInputElement>('input[aria-label="Buscar en el catálogo"]')!;
    expect(search.placeholder).toBe("Buscar herramienta o acción");
    await type("comprimir", search);
    expect(field().value).toBe("comprimir");
    expect(rows()).toEqual(["Comprimir", "Descomprimir"]);
    await key("Escape", search);
    expect(search.value).toBe("");
    await key("Escape", search);
    expect(panel()?.classList.contains("is-expanded")).toBe(false);
    expect(panel()?.open).toBe(true);
  });
});
