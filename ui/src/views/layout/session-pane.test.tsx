import { options, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetActions } from "../../lib/actions";
import { setNoticeSink } from "../../lib/notices";
import { applyEvent, getState, loadSnapshot, resetStore, setState, type Notice } from "../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../lib/testing/fakeCore";
import { clearPage, newRoot } from "../../lib/testing/page";
import { activity, provider, session, termRun } from "../../lib/testing/fixtures";
import type { AppStateSnapshot } from "../../lib/types";
import { setWidgetFactory, type TermWidget } from "../../features/terminals/widget";
import { TermCard } from "../../features/terminals";
import { ActivityTextSheet } from "../../features/activities";
import { actions } from "../../lib/actions";
import { SessionPane as SessionView } from "./session-pane";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function nullWidget(): TermWidget {
  const none = { dispose() {} };
  return {
    cols: 80,
    rows: 24,
    open() {},
    fit() {},
    write() {},
    paste() {},
    onData: () => none,
    onResize: () => none,
    onKey() {},
    hasSelection: () => false,
    getSelection: () => "",
    clearSelection() {},
    focus() {},
    set() {},
    dispose() {},
  };
}

async function mount(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1" })], ...over }));
  act(() => render(<SessionView folder={WEB} pane={0} />, root));
  await settle();
}

const card = (name: string) => root.querySelector<HTMLElement>(`section[aria-label="${name}"]`)!;
const button = (within: Element, text: string) =>
  [...within.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim().startsWith(text));

beforeEach(() => {
  localStorage.clear();
  resetStore();
  resetActions();
  core = new FakeCore().install();
  core.on("restore_sessions", () => []).on("term_open", () => ({ shell: "bash", attachment: 1 }));
  core.on("term_resize", () => null).on("term_detach", () => null).on("folder_info", () => ({ canonicalPath: WEB, branch: null }));
  notices = [];
  setNoticeSink((n) => notices.push(n));
  setWidgetFactory(() => nullWidget());
  root = newRoot();
});
afterEach(() => {
  clearPage(root, core);
  setWidgetFactory(null);
  vi.useRealTimers();
});

describe("session view", () => {
  it("restores the folder's terminals once shown, and a single terminal cannot be closed", async () => {
    await mount();
    expect(root.querySelector('[role="region"][aria-label="Sesión web"]')).not.toBeNull();
    expect(core.callsOf("restore_sessions").map((c) => c.args)).toEqual([{ folder: WEB }]);
    expect(card("Terminal 1")).not.toBeNull();
    expect(root.querySelector('[aria-label^="Cerrar"]')).toBeNull();
  });

  it("shows the focused terminal and the paired one, the others hidden", async () => {
    await mount({ sessions: [session({ id: "t1" }), session({ id: "t2", number: 2 }), session({ id: "t3", number: 3, name: "api" })] });
    act(() => setState({ focusTerm: { [WEB]: "t2" }, pairTerm: { [WEB]: "t3" } }));
    await settle();
    expect(card("Terminal 1").hidden).toBe(true);
    expect(card("Terminal 2").hidden).toBe(false);
    expect(card("Terminal «api»").hidden).toBe(false);
  });

  it("a hidden card lets its stream go and opens it anew, with the saved screen, when shown", async () => {
    let attachment = 0;
    core.on("term_open", () => ({ shell: "bash", attachment: ++attachment }));
    await mount({ sessions: [session({ id: "t1" }), session({ id: "t2", number: 2 })] });
    act(() => setState({ focusTerm: { [WEB]: "t1" } }));
    await settle();
    const opened = () => core.callsOf("term_open").map((c) => c.args.id);
    expect(opened()).toEqual(["t1"]);
    expect(card("Terminal 2").querySelector(".term-view")).toBeNull();
    act(() => setState({ focusTerm: { [WEB]: "t2" } }));
    await settle();
    expect(core.callsOf("term_detach").map((c) => c.args)).toEqual([{ id: "t1", attachment: 1 }]);
    expect(card("Terminal 1").querySelector(".term-view")).toBeNull();
    act(() => setState({ focusTerm: { [WEB]: "t1" } }));
    await settle();
    expect(opened()).toEqual(["t1", "t2", "t1"]);
    expect(core.callsOf("term_detach").map((c) => c.args)).toEqual([
      { id: "t1", attachment: 1 },
      { id: "t2", attachment: 2 },
    ]);
  });

  it("a running command offers its local address and a stop", async () => {
    const run = activity({ id: "a", session: "t1", status: "running", runs: [termRun({ command: "npm run dev", output: "  ➜  Local:   http://localhost:5173/.\n" })] });
    core.on("open_local_url", () => null).on("cancel_activity", () => null);
    await mount({ sessions: [session({ id: "t1", busy: "a" })], activities: [run] });
    const open = root.querySelector<HTMLButtonElement>('[aria-label="Abrir localhost:5173"]')!;
    act(() => open.click());
    act(() => button(root, "Detener")!.click());
    await settle();
    expect(core.callsOf("open_local_url").map((c) => c.args)).toEqual([{ url: "http://localhost:5173/" }]);
    expect(core.callsOf("cancel_activity").map((c) => c.args)).toEqual([{ id: "a" }]);
  });

  it("a card renders for its run's output only when the local address changes, and finds one after a cut", async () => {
    const run = activity({ id: "a", session: "t1", status: "running", runs: [termRun({ command: "npm run dev", output: "" })] });
    await mount({ sessions: [session({ id: "t1", busy: "a" })], activities: [run] });
    let renders = 0;
    const previous = options.diffed;
    options.diffed = (vnode) => {
      if (vnode.type === TermCard) renders++;
      previous?.(vnode);
    };
    const print = (text: string, pending = "") => act(() => applyEvent({ kind: "output", id: "a", run: 0, text, pending }));
    try {
      // Past the live-output cap: the start of the text is cut while the run goes on.
      const chunk = "compilando módulos…\n".repeat(4000);
      for (let i = 0; i < 10; i++) print(chunk);
      expect(getState().outputs.a.truncated).toBe(true);
      await settle();
      expect(renders).toBe(0);
      expect(root.querySelector('[aria-label^="Abrir localhost"]')).toBeNull();
      print("listo\n", "  ➜  Local:   http://localhost:5173/");
      await settle();
      expect(root.querySelector('[aria-label="Abrir localhost:5173"]')).not.toBeNull();
      print("  ➜  Local:   http://localhost:5173/\n  ➜  Red:   http://127.0.0.1:4000/\n");
      print(chunk);
      await settle();
      expect(renders).toBe(1);
      expect(root.querySelector('[aria-label="Abrir localhost:5173"]')).not.toBeNull();
    } finally {
      options.diffed = previous;
    }
  });

  it("a failed last run shows its code; a run the person stopped reads Detenido, with nothing to explain", async () => {
    const failed = activity({ id: "a", session: "t1", status: "failed", runs: [termRun({ command: "false", running: false, exitCode: 1 })] });
    await mount({ activities: [failed], sessions: [session({ id: "t1" }), session({ id: "t2", number: 2 })], providers: [provider({ id: "gemini", configured: true })] });
    expect(root.querySelector(".term-card__failed")!.textContent).toContain("Código 1");
    expect(button(card("Terminal 1"), "Explicar")).toBeDefined();

    // Ctrl+C leaves 130 behind, and the activity is cancelled.
    const stopped = activity({ id: "b", session: "t2", status: "cancelled", runs: [termRun({ command: "sleep 100", running: false, exitCode: 130 })] });
    act(() => applyEvent({ kind: "snapshot", activity: stopped }));
    act(() => setState({ focusTerm: { [WEB]: "t2" } }));
    await settle();
    const second = card("Terminal 2");
    expect(second.querySelector(".term-card__stopped")!.textContent).toContain("Detenido");
    expect(second.querySelector(".term-card__failed")).toBeNull();
    expect(button(second, "Explicar")).toBeUndefined();
    act(() => second.querySelector<HTMLButtonElement>('[aria-label="Más acciones de Terminal 2"]')!.click());
    await settle();
    const labels = [...document.querySelectorAll('[role="menu"] [role^="menuitem"]')].map((b) => b.textContent);
    expect(labels).not.toContain("Explicar el error con IA");
  });

  it.each([
    ["the same name sends nothing", "web", "  web  ", null],
    ["an empty text clears a name", "web", "   ", ""],
    ["a new name is sent trimmed", null, " servidor ", "servidor"],
  ])("rename: %s", async (_, name, typed, sent) => {
    core.on("rename_terminal", (a) => session({ id: "t1", name: a.name as string }));
    await mount({ sessions: [session({ id: "t1", name })] });
    act(() => root.querySelector<HTMLButtonElement>(".term-card__name")!.click());
    await settle();
    const input = root.querySelector<HTMLInputElement>('input[aria-label="Nombre de la terminal"]')!;
    expect(input.maxLength).toBe(40);
    act(() => {
      input.value = typed;
      input.focus();
      input.blur();
    });
    await settle();
    expect(core.callsOf("rename_terminal").map((c) => c.args)).toEqual(sent === null ? [] : [{ id: "t1", name: sent }]);
  });

  it("a name with a direction control is shown with a visible mark, and renamed from its real text", async () => {
    await mount({ sessions: [session({ id: "t1", name: "t\u202Egnp.exe" })] });
    const name = root.querySelector<HTMLButtonElement>(".term-card__name")!;
    expect(name.textContent?.trim()).toBe("t<U+202E>gnp.exe");
    act(() => name.click());
    await settle();
    expect(root.querySelector<HTMLInputElement>('input[aria-label="Nombre de la terminal"]')!.value).toBe("t\u202Egnp.exe");
  });

  it("Escape abandons a rename", async () => {
    core.on("rename_terminal", () => session({ id: "t1" }));
    await mount();
    act(() => root.querySelector<HTMLButtonElement>(".term-card__name")!.click());
    await settle();
    const input = root.querySelector<HTMLInputElement>('input[aria-label="Nombre de la terminal"]')!;
    act(() => {
      input.value = "otra";
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await settle();
    expect(core.callsOf("rename_terminal")).toEqual([]);
  });

  it("closing a busy terminal asks first", async () => {
    core.on("close_session", () => null);
    const run = activity({ id: "a", session: "t2", status: "running", runs: [termRun({ command: "sleep 30" })] });
    await mount({ sessions: [session({ id: "t1" }), session({ id: "t2", number: 2, busy: "a" })], activities: [run] });
    act(() => setState({ focusTerm: { [WEB]: "t2" } }));
    await settle();
    act(() => root.querySelector<HTMLButtonElement>('[aria-label="Cerrar Terminal 2"]')!.click());
    await settle();
    expect(core.callsOf("close_session")).toEqual([]);
    expect(root.querySelector(".term-card__ask")!.textContent).toContain("¿Cerrar Terminal 2?");
    act(() => button(root, "Cerrar y detener")!.click());
    await settle();
    expect(core.callsOf("close_session").map((c) => c.args)).toEqual([{ id: "t2" }]);
  });

  it("an interrupted command in a busy terminal is relaunched elsewhere", async () => {
    const old = activity({ id: "old", session: "t1", status: "cancelled", runs: [termRun({ command: "npm run dev", running: false, interrupted: true })] });
    const now = activity({ id: "now", session: "t2", status: "running", runs: [termRun({ command: "top" })] });
    core.on("start_action", () => activity({ id: "n", session: "t3", runs: [termRun()] })).on("open_session", () => session({ id: "t3", number: 3 }));
    await mount({ sessions: [session({ id: "t1", busy: "now" }), session({ id: "t2", number: 2 })], activities: [old, now] });
    act(() => setState({ focusTerm: { [WEB]: "t1" } }));
    await settle();
    expect(root.textContent).toContain("npm run dev se interrumpió al cerrar Tevask.");
    act(() => button(card("Terminal 1"), "Relanzar")!.click());
    await settle();
    const target = core.callsOf("start_action")[0].args.target as { id: string };
    expect(target.id).not.toBe("t1");
  });

  it("a revealed AI answer, question or finished task shows its words whole, even once its terminal is gone", async () => {
    const AI = { kind: "ai", provider: "claude", model: "sonnet" } as const;
    const answer = "Tu proyecto usa Vite. ".repeat(30).trim();
    await mount({
      activities: [
        activity({ id: "ans", origin: AI, status: "succeeded", message: answer, session: "gone", runs: [termRun({ command: "cat package.json" })] }),
        activity({ id: "ask", origin: AI, status: "needsClarification", message: "¿Qué carpeta?", prompt: "borra lo viejo" }),
        activity({ id: "task", origin: AI, status: "succeeded", message: "Tarea terminada: 3 archivos.", session: "t1", runs: [termRun({ command: "ls" })] }),
      ],
    });
    const sheet = newRoot();
    act(() => render(<ActivityTextSheet />, sheet));
    for (const [id, heading, text] of [
      ["ans", "Respuesta de la IA", answer],
      ["ask", "Pregunta de la IA", "¿Qué carpeta?"],
      ["task", "Respuesta de la IA", "Tarea terminada: 3 archivos."],
    ]) {
      await act(async () => {
        await actions.revealActivity(id);
        await settle();
      });
      const dialog = document.querySelector<HTMLElement>(`[role="dialog"][aria-label="${heading}"]`);
      expect(dialog, id).not.toBeNull();
      expect(dialog!.querySelector(".activity-text__body")!.textContent).toBe(text);
      act(() => setState({ workDialog: null }));
    }
    expect(notices).toEqual([]);
    act(() => render(null, sheet));
  });

  it("with no open terminal the stack says why", async () => {
    core.on("restore_sessions", () => [{ id: "s1", folder: WEB, number: 1, name: null, cwd: WEB }]);
    await mount({ sessions: [] });
    expect(root.textContent).toContain("Elige una terminal en reposo en la barra lateral.");
    expect(getState().sleeping[WEB]).toHaveLength(1);
  });
});
