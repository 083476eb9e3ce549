import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, loadSnapshot, setState, type Notice } from "../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../lib/testing/fakeCore";
import { activity, provider, session, termRun } from "../../lib/testing/fixtures";
import { clearPage, click, freshPage, show, typeInto } from "../../lib/testing/page";
import type { AppStateSnapshot } from "../../lib/types";
import { Dialogs } from "../../views/layout/dialogs";
import { SAVED_SEARCH_DELAY_MS } from "./search";
import { NO_FOLDER_KNOWN } from "./history-sheet";

const WEB = "/home/ana/web";

let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];
let before: HTMLButtonElement;

async function mount(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], ...over }));
  before = document.createElement("button");
  before.textContent = "antes";
  document.body.append(before);
  before.focus();
  await show(<Dialogs />, root);
}

const dialogs = () => [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute("aria-label"));
const dialog = (label: string) => document.querySelector<HTMLElement>(`[role="dialog"][aria-label="${label}"]`);
const field = () => document.querySelector<HTMLInputElement>('[role="dialog"] input[role="combobox"]')!;
const options = () => [...document.querySelectorAll<HTMLElement>('[role="option"]')];
const button = (text: string, within: ParentNode = document) =>
  [...within.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === text);

async function set(change: Parameters<typeof setState>[0]) {
  await act(async () => {
    setState(change);
    await settle();
  });
}

// Waits, a turn at a time, for what the page does after its next frame.
async function until(what: () => boolean) {
  for (let i = 0; i < 200 && !what(); i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 5));
    });
  }
  expect(what()).toBe(true);
}

const type = (value: string, input: HTMLInputElement = field()) => typeInto(input, value);

async function press(key: string, target: Element | null = document.activeElement) {
  await act(async () => {
    (target ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    await settle();
  });
}

// The lists run an entry on the pointer press, so the field keeps the focus.
async function pick(el: Element | null | undefined) {
  if (!el) throw new Error("nothing to pick");
  await act(async () => {
    el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    await settle();
  });
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  core.on("open_folder", (a) => ({ folder: a.folder, folders: getState().folders }));
  core.on("search_outputs", () => []);
});

afterEach(() => {
  vi.useRealTimers();
  clearPage(root, core);
});

describe("the palette", () => {
  it("is a labelled dialog that gives the focus back when it closes", async () => {
    await mount();
    await set({ paletteOpen: true });
    const box = dialog("Paleta rápida")!;
    expect(box.getAttribute("aria-modal")).toBe("true");
    expect([field().placeholder, field().getAttribute("aria-label")]).toEqual(["Busca una terminal, sesión, acción o comando", "Buscar en la paleta"]);
    await until(() => document.activeElement === field());
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    await press("Escape");
    expect(getState().paletteOpen).toBe(false);
    expect(document.activeElement).toBe(before);
  });

  it("moves with the arrows without wrapping and runs the entry with Enter", async () => {
    await mount();
    await set({ paletteOpen: true });
    await until(() => document.activeElement === field());
    await press("ArrowUp");
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    await press("ArrowDown");
    expect(options()[1].getAttribute("aria-selected")).toBe("true");
    await type("hist");
    expect(options().map((o) => o.textContent)).toEqual(["Historial de ejecucionesCtrl+F", "Buscar «hist» en las sesionesCtrl+Mayús+F"]);
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    await press("Enter");
    expect(getState().paletteOpen).toBe(false);
    expect(getState().workDialog).toEqual({ kind: "history", folder: WEB, terminal: null });
    expect(dialogs()).toEqual(["Historial de ejecuciones"]);
    // The focus went to the new dialog; closing it gives it back to where it was first.
    await until(() => !!dialog("Historial de ejecuciones")!.contains(document.activeElement));
    await press("Escape");
    expect(dialogs()).toEqual([]);
    expect(document.activeElement).toBe(before);
  });

  it("opens the search with a query nothing matched", async () => {
    await mount();
    await set({ paletteOpen: true });
    await type("camión rojo");
    expect(options()).toHaveLength(1);
    await pick(options()[0]);
    expect(dialogs()).toEqual(["Buscar en todas las sesiones"]);
    expect(field().value).toBe("camión rojo");
    expect(getState().searchSeed).toBe("");
  });
});

describe("the search", () => {
  const camion = [
    activity({ id: "req", prompt: "Revisa el Camión", createdAt: 10 }),
    activity({ id: "run", session: "t1", runs: [termRun({ command: "cat flota.txt", output: "uno\ncamion 7\n", running: false, exitCode: 0, startedAt: 20 })] }),
  ];

  it("lists nothing and asks nothing for one character, then waits for the typing to stop", async () => {
    await mount({ activities: camion });
    await set({ searchOpen: true });
    vi.useFakeTimers();
    const typeNow = async (value: string) => {
      await act(async () => {
        field().value = value;
        field().dispatchEvent(new Event("input", { bubbles: true }));
        await vi.advanceTimersByTimeAsync(0);
      });
    };
    await typeNow("c");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SAVED_SEARCH_DELAY_MS * 2);
    });
    expect(options()).toHaveLength(0);
    expect(core.callsOf("search_outputs")).toHaveLength(0);
    await typeNow("ca");
    await typeNow("cam");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SAVED_SEARCH_DELAY_MS - 1);
    });
    expect(core.callsOf("search_outputs")).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(core.callsOf("search_outputs").map((c) => c.args)).toEqual([{ query: "cam" }]);
  });

  it("shows the page's hits at once, then the saved lines, and a newer query drops an older answer", async () => {
    const held = core.hold("search_outputs");
    await mount({
      activities: [...camion, activity({ id: "log", runs: [termRun({ command: "make", running: false, exitCode: 2, startedAt: 30 })] })],
    });
    await set({ searchOpen: true });
    await type("camion");
    expect(options().map((o) => o.querySelector(".tag")?.textContent)).toEqual(["Salida", "Petición"]);
    expect(options()[1].querySelector("mark")?.textContent).toBe("Camión");
    await until(() => held.length === 1);
    await type("camion 7");
    await until(() => held.length === 2);
    await act(async () => {
      held[0].resolve([{ id: "log", run: 0, line: 3, text: "viejo" }]);
      await settle();
    });
    expect(options().map((o) => o.querySelector(".tag")?.textContent)).toEqual(["Salida"]);
    await act(async () => {
      held[1].resolve([{ id: "log", run: 0, line: 9, text: "camion 7 en el log" }]);
      await settle();
    });
    expect(options().map((o) => o.querySelector(".tag")?.textContent)).toEqual(["Salida", "Salida completa · línea 9"]);
  });

  it("says what it is doing when nothing is found", async () => {
    const held = core.hold("search_outputs");
    await mount();
    await set({ searchOpen: true });
    await type("🚚🚚");
    expect(document.querySelector(".finder__empty")?.textContent).toBe("Buscando en salidas completas…");
    await until(() => held.length === 1);
    await act(async () => {
      held[0].reject("falló");
      await settle();
    });
    expect(document.querySelector(".finder__empty")?.textContent).toBe("Nada coincide con «🚚🚚».");
    expect(notices).toEqual([]);
  });

  it("opens a run's hit in the history of its terminal", async () => {
    await mount({ activities: camion, sessions: [session({ id: "t1" })] });
    await set({ searchOpen: true });
    await type("camion");
    await pick(options()[0]);
    expect(getState().workDialog).toEqual({
      kind: "history",
      folder: WEB,
      terminal: "t1",
      hit: { id: "run", run: 0, query: "camion", line: null, snippet: "camion 7" },
    });
    const sheet = dialog("Historial de ejecuciones")!;
    expect(sheet.querySelector(".history__title")?.textContent).toBe("web · Terminal 1");
    expect(sheet.querySelector(".run-detail__output mark")?.textContent).toBe("camion");
  });
});

describe("the run history", () => {
  const history = (terminal: string | null = null) => set({ workDialog: { kind: "history", folder: WEB, terminal } });
  const sheet = () => dialog("Historial de ejecuciones")!;

  it("clears only after asking, and Escape answers the question without closing", async () => {
    core.on("clear_folder", () => null);
    await mount({ activities: [activity({ id: "a", runs: [termRun({ running: false, exitCode: 0 })] })] });
    await history();
    await click(button("Vaciar historial", sheet()));
    const ask = sheet().querySelector('[role="alert"]')!;
    expect(ask.getAttribute("aria-label")).toBe("¿Vaciar el historial de web?");
    expect(ask.textContent).toBe("¿Borrar todo?VaciarCancelar");
    expect(document.activeElement?.textContent).toBe("Cancelar");
    await press("Escape");
    expect(sheet()).toBeTruthy();
    expect(sheet().querySelector('[role="alert"]')).toBeNull();
    await click(button("Vaciar historial", sheet()));
    await click(button("Vaciar", sheet()));
    expect(core.callsOf("clear_folder").map((c) => c.args)).toEqual([{ folder: WEB }]);
  });

  it("offers to take the filters off when they leave nothing", async () => {
    await mount({ activities: [activity({ id: "a", runs: [termRun({ running: false, exitCode: 0 })] })] });
    await history();
    await act(async () => {
      const box = sheet().querySelector<HTMLInputElement>('input[type="checkbox"]')!;
      box.checked = true;
      box.dispatchEvent(new Event("change", { bubbles: true }));
      await settle();
    });
    expect(sheet().textContent).toContain("No hay ejecuciones para mostrar.");
    await click(button("Quitar filtros", sheet()));
    expect(sheet().querySelectorAll(".history__row")).toHaveLength(1);
  });

  it("runs a command again in its own idle terminal, or a new one in its folder", async () => {
    let opened = 0;
    core.on("open_session", (a) => session({ id: `n${++opened}`, number: 5, cwd: a.cwd as string }));
    core.on("start_action", (a) => activity({ id: "again", status: "running", session: (a.target as { id: string }).id, runs: [termRun()] }));
    const run = termRun({ command: "npm test", cwd: `${WEB}/app`, running: false, exitCode: 1, startedAt: 5 });
    await mount({ activities: [activity({ id: "a", session: "t1", runs: [run] })], sessions: [session({ id: "t1", cwd: `${WEB}/app` })] });
    await history();
    expect(sheet().querySelector(".run-detail__meta")?.textContent).toContain(`· ${WEB}/app`);
    await click(button("Volver a ejecutar", sheet()));
    expect(core.callsOf("start_action")[0].args).toMatchObject({ folder: WEB, action: { type: "exec", command: "npm test" }, target: { type: "session", id: "t1" } });
    expect(getState().workDialog).toBeNull();

    // The terminal moved elsewhere: a new one opens where the run was.
    await set({ sessions: { t1: session({ id: "t1", cwd: "/tmp" }) } });
    await history();
    await click(button("Volver a ejecutar", sheet()));
    expect(core.callsOf("open_session").map((c) => c.args)).toEqual([{ folder: WEB, cwd: `${WEB}/app` }]);
    expect(core.callsOf("start_action")[1].args).toMatchObject({ target: { type: "session", id: "n1" } });
    expect(getState().focusTerm[WEB]).toBe("n1");
  });

  it("cannot guess the folder of a run it knows nothing of", async () => {
    const ws = "ws-00000000-0000-4000-8000-000000000001";
    await mount({
      folder: ws,
      folders: [ws],
      providers: [provider({ id: "claude", configured: true })],
      activeProvider: "claude",
      activities: [activity({ id: "a", folder: ws, runs: [termRun({ command: "make", cwd: null, running: false, exitCode: 2 })] })],
    });
    await set({ workDialog: { kind: "history", folder: ws, terminal: null } });
    expect(sheet().querySelector(".run-detail__meta")?.textContent).toContain("Directorio desconocido");
    expect(button("Volver a ejecutar", sheet())!.disabled).toBe(true);
    expect(button("Explicar con IA", sheet())).toBeTruthy();
    await click(button("Editar", sheet()));
    expect(notices).toEqual([{ tone: "error", text: NO_FOLDER_KNOWN }]);
    expect(core.callsOf("open_session")).toHaveLength(0);
  });

  it("shows a long cut output whole, marking that it was cut", async () => {
    const output = "línea\n".repeat(90_000);
    await mount({ activities: [activity({ id: "a", runs: [termRun({ running: false, exitCode: 0, truncated: true, output })] })] });
    await history();
    const pre = sheet().querySelector(".run-detail__output")!;
    expect(pre.textContent!.startsWith("… Salida recortada\n")).toBe(true);
    expect(pre.textContent!.length).toBe(output.length + "… Salida recortada\n".length);
  });

  it("filters on the saved outputs the core searches, beyond the last lines the page holds, for the latest text only", async () => {
    const held = core.hold("search_outputs");
    const run = (id: string, command: string, startedAt: number) =>
      activity({ id, runs: [termRun({ command, running: false, exitCode: 0, truncated: true, output: "final\n", startedAt })] });
    await mount({ activities: [run("a", "make", 1), run("b", "npm test", 2), run("c", "ls", 3)] });
    await history();
    const rows = () => [...sheet().querySelectorAll(".history__row")].map((r) => r.querySelector(".mono, code")?.textContent ?? r.textContent);
    const filter = sheet().querySelector<HTMLInputElement>(".history__filter")!;
    await type("camion", filter);
    expect(sheet().textContent).toContain("No hay ejecuciones para mostrar.");
    await until(() => held.length === 1);
    expect(core.callsOf("search_outputs").map((c) => c.args)).toEqual([{ query: "camion", folder: WEB }]);
    await type("camiones", filter);
    await until(() => held.length === 2);
    // The answer for the older text comes last and is not the filter's.
    await act(async () => {
      held[1].resolve([{ id: "b", run: 0, line: 40, text: "2 camiones" }]);
      held[0].resolve([{ id: "a", run: 0, line: 3, text: "camion" }]);
      await settle();
    });
    expect(rows()).toHaveLength(1);
    expect(sheet().querySelector(".history__row")?.textContent).toContain("npm test");
    // Cleared, every run is there again, and one character asks nothing.
    await type("", filter);
    expect(rows()).toHaveLength(3);
    vi.useFakeTimers();
    await act(async () => {
      filter.value = "c";
      filter.dispatchEvent(new Event("input", { bubbles: true }));
      await vi.advanceTimersByTimeAsync(SAVED_SEARCH_DELAY_MS * 2);
    });
    expect(held).toHaveLength(2);
  });

  it("shows the whole kept output of a run the page holds only the last lines of", async () => {
    const whole = "principio\n" + "línea\n".repeat(5_000) + "final\n";
    const held = core.hold("run_output");
    await mount({ activities: [activity({ id: "a", runs: [termRun({ running: false, exitCode: 0, truncated: true, output: "final\n" })] })] });
    await history();
    const pre = () => sheet().querySelector(".run-detail__output")!.textContent!;
    expect(pre()).toBe("… Salida recortada\nfinal\n");
    await until(() => held.length === 1);
    expect(core.callsOf("run_output").map((c) => c.args)).toEqual([{ id: "a", run: 0 }]);
    await act(async () => {
      held[0].resolve({ output: whole, truncated: false });
      await settle();
    });
    expect(pre()).toBe(whole);
  });
});
