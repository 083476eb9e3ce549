import { options, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyEvent, getState, loadSnapshot, setState, type Notice } from "../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../lib/testing/fakeCore";
import { activity, provider, session, termRun } from "../../lib/testing/fixtures";
import type { Activity, AppStateSnapshot } from "../../lib/types";
import { Composer } from "./composer";
import { ComposerField } from "./field";
import { clearPage, freshPage, show } from "../../lib/testing/page";

const WEB = "/home/ana/web";
const API = "/home/ana/api";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function boot(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API], sessions: [session({ id: "t1" })], ...over }));
}

async function mount(folder = WEB, pane = 0) {
  await show(<Composer folder={folder} pane={pane} />, root);
}

function field(pane = 0): HTMLTextAreaElement {
  return root.querySelectorAll<HTMLTextAreaElement>("textarea")[pane];
}

async function type(text: string, pane = 0) {
  const el = field(pane);
  act(() => {
    el.value = text;
    el.setSelectionRange(text.length, text.length);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

async function key(k: string, init: KeyboardEventInit = {}, pane = 0) {
  const e = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init });
  act(() => {
    field(pane).dispatchEvent(e);
  });
  await settle();
  return e;
}

// A terminal busy with a plain command whose last line is `pending`.
function busyWith(command: string, pending: string, over: Partial<Activity> = {}) {
  const run = activity({ id: "r", session: "t1", status: "running", runs: [termRun({ command, running: true })], ...over });
  boot({ sessions: [session({ id: "t1", busy: "r" })], activities: [run] });
  setState((s) => ({ outputs: { ...s.outputs, r: { run: 0, text: "", textBytes: 0, pending, truncated: false, at: 0, received: 0 } } }));
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});
afterEach(() => {
  clearPage(root, core);
});

describe("composer", () => {
  it("the branch switch shows names with direction controls as visible marks, and switches by the real name", async () => {
    const odd = "t\u202Egnp.exe";
    const current = "main\u202E";
    boot({ sessions: [session({ id: "t1", cwd: WEB })] });
    setState({ folderInfo: { [WEB]: { canonicalPath: WEB, exists: true, git: true, branch: current, kinds: [], changes: 0, ahead: 0, behind: 0 } } });
    core.on("local_branches", () => [current, odd]).on("switch_branch", () => null);
    core.on("folder_info", () => ({ canonicalPath: WEB, exists: true, git: true, branch: odd, kinds: [], changes: 0, ahead: 0, behind: 0 }));
    await mount();
    const select = root.querySelector<HTMLSelectElement>('select[aria-label="Cambiar de rama"]')!;
    act(() => {
      select.dispatchEvent(new Event("focus"));
    });
    await settle();
    const shown = [...select.options].map((o) => o.textContent);
    expect(shown).toEqual(["main<U+202E> · Actual", "t<U+202E>gnp.exe"]);
    act(() => {
      select.value = odd;
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(core.callsOf("switch_branch").map((c) => c.args.branch)).toEqual([odd]);
  });

  it("Enter runs the typed command in the focused terminal, then empties the field and its draft", async () => {
    boot();
    core.on("start_action", () => activity({ id: "n", session: "t1", runs: [termRun({ command: "echo hola" })] }));
    await mount();
    expect(field().placeholder).toBe("Escribe un comando");
    await type("  echo hola ");
    expect(getState().drafts["t1:cmd"]?.text).toBe("  echo hola ");
    await key("Enter");
    expect(core.callsOf("start_action").map((c) => c.args)).toEqual([
      { folder: WEB, action: { type: "exec", command: "echo hola" }, expectedCwd: WEB, target: { type: "session", id: "t1" } },
    ]);
    expect(field().value).toBe("");
    expect(getState().drafts["t1:cmd"]).toBeUndefined();
  });

  it("a refused command keeps the text and shows the core's sentence", async () => {
    boot();
    core.on("start_action", () => {
      throw "La terminal no responde.";
    });
    await mount();
    await type("make");
    await key("Enter");
    expect(field().value).toBe("make");
    expect(notices).toEqual([{ tone: "error", text: "La terminal no responde." }]);
  });

  it("Enter while composing text with an input method never submits", async () => {
    boot();
    core.on("start_action", () => activity({ id: "n" }));
    await mount();
    await type("echo に");
    await key("Enter", { isComposing: true });
    expect(core.callsOf("start_action")).toEqual([]);
  });

  it("a password prompt makes the reply secret: sent untrimmed with the flag, never stored or browsed", async () => {
    busyWith("read -s -p 'Contraseña: ' pw", "Contraseña: ");
    core.on("send_to_session", () => null);
    await mount();
    // The program asks: the composer answers it first, without a press on «Responder».
    expect(field().placeholder).toBe("Contraseña");
    expect(field().classList.contains("is-secret")).toBe(true);
    await type(" s3cret ");
    await key("ArrowUp");
    expect(field().value).toBe(" s3cret ");
    expect(JSON.stringify(getState())).not.toContain("s3cret");
    await key("Enter");
    expect(core.callsOf("send_to_session").map((c) => c.args)).toEqual([{ id: "r", text: " s3cret ", secret: true }]);
    expect(field().value).toBe("");
  });

  it("a program waiting for input is answered first and says so; «Responder» puts that aside for a normal command", async () => {
    const cases: [string, string, string, boolean][] = [
      ["cat with nothing printed", "cat", "", true],
      ["cat writing to a file", "cat > notas.txt", "", true],
      ["a question at the end of the line", "./instalar.sh", "¿Continuar? [s/N] ", true],
      ["a prompt with its default", "npm init", "package name: (web) ", true],
      ["a server printing lines", "npm run dev", "", false],
      ["cat reading a file", "cat notas.txt", "", false],
    ];
    for (const [name, command, pending, offered] of cases) {
      busyWith(command, pending);
      if (name === "a server printing lines") setState((s) => ({ outputs: { ...s.outputs, r: { ...s.outputs.r, text: "listo en :5173\n" } } }));
      await mount();
      const offer = root.querySelector(".composer__offer");
      expect(!!offer, name).toBe(offered);
      if (offered) {
        expect(offer!.textContent, name).toBe(`«${command}» está esperando que le respondas: lo que escribas irá a él. Para escribir otro comando, pulsa «Responder».`);
        expect(root.querySelector(".composer__reply")!.getAttribute("aria-pressed"), name).toBe("true");
        act(() => root.querySelector<HTMLButtonElement>(".composer__reply")!.click());
        await settle();
        expect(root.querySelector(".composer__offer"), name).toBeNull();
        expect(field().placeholder, name).toBe("Se ejecutará en una terminal nueva");
      } else expect(field().placeholder, name).toBe("Se ejecutará en una terminal nueva");
      clearPage(root, core);
      ({ core, root, notices } = freshPage());
    }
  });

  it("a reply that is not secret is trimmed", async () => {
    busyWith("npm init", "package name: (web) ");
    core.on("send_to_session", () => null);
    await mount();
    expect(field().placeholder).toBe("Responder a npm init");
    await type("  mi-web  ");
    await key("Enter");
    expect(core.callsOf("send_to_session").map((c) => c.args)).toEqual([{ id: "r", text: "mi-web", secret: false }]);
  });

  it("a failed reply keeps the text", async () => {
    busyWith("npm init", "name: ");
    core.on("send_to_session", () => {
      throw "El programa ya terminó.";
    });
    await mount();
    await type("x");
    await key("Enter");
    expect(field().value).toBe("x");
    expect(notices.map((n) => n.text)).toEqual(["El programa ya terminó."]);
  });

  it("Ctrl+C interrupts the busy terminal; with an idle one it clears the command", async () => {
    busyWith("sleep 30", "");
    core.on("cancel_activity", () => null);
    await mount();
    await key("c", { ctrlKey: true });
    expect(core.callsOf("cancel_activity").map((c) => c.args)).toEqual([{ id: "r" }]);
    act(() => render(null, root));
    boot();
    await mount();
    await type("rm -rf /tmp/x");
    await key("c", { ctrlKey: true });
    expect(field().value).toBe("");
  });

  it("with an empty field a proposed command is confirmed by Enter, trusted by Shift+Enter, declined by Escape", async () => {
    const proposal = activity({
      id: "p",
      status: "awaitingConfirmation",
      origin: { kind: "ai", provider: "gemini", model: "m" },
      action: { type: "exec", command: "rm -r build" },
    });
    boot({ activities: [proposal] });
    core.on("confirm_activity", () => proposal).on("decline_activity", () => proposal);
    await mount();
    expect(field().placeholder).toBe("Intro ejecuta · Esc descarta");
    await key("Enter");
    await key("Enter", { shiftKey: true });
    await key("Escape");
    expect(core.callsOf("confirm_activity").map((c) => c.args)).toEqual([
      { id: "p", command: null, trust: false },
      { id: "p", command: null, trust: true },
    ]);
    expect(core.callsOf("decline_activity").map((c) => c.args)).toEqual([{ id: "p" }]);
  });

  it("arrows browse the folder's commands newest first and come back to the draft", async () => {
    const ran = (id: string, command: string, startedAt: number) =>
      activity({ id, runs: [termRun({ command, running: false, exitCode: 0, startedAt })] });
    boot({ activities: [ran("a", "ls", 1), ran("b", "git status", 2), ran("c", "ls", 3), activity({ id: "o", folder: API, runs: [termRun({ command: "other" })] })] });
    await mount();
    await type("gi");
    await key("ArrowUp");
    expect(field().value).toBe("ls");
    await key("ArrowUp");
    expect(field().value).toBe("git status");
    await key("ArrowUp");
    expect(field().value).toBe("git status");
    await key("ArrowDown");
    await key("ArrowDown");
    expect(field().value).toBe("gi");
  });

  it("a busy focused terminal routes a typed command to its idle twin", async () => {
    const run = activity({ id: "r", session: "t1", status: "running", runs: [termRun({ command: "vite" })] });
    boot({ sessions: [session({ id: "t1", busy: "r" }), session({ id: "t2", number: 2 })], activities: [run], focus: undefined } as never);
    setState({ focusTerm: { [WEB]: "t1" } });
    await mount();
    expect(field().placeholder).toBe("Se ejecutará en Terminal 2");
    expect(root.querySelector("[role=status]")).toBeNull();
    await type("ls");
    expect(root.querySelector("[role=status]")!.textContent).toBe("Se ejecutará en Terminal 2");
  });

  it("each terminal keeps its own draft", async () => {
    boot({ sessions: [session({ id: "t1" }), session({ id: "t2", number: 2 })] });
    setState({ focusTerm: { [WEB]: "t1" } });
    await mount();
    await type("npm test");
    act(() => setState({ focusTerm: { [WEB]: "t2" } }));
    await settle();
    expect(field().value).toBe("");
    await type("ls");
    act(() => setState({ focusTerm: { [WEB]: "t1" } }));
    await settle();
    expect(field().value).toBe("npm test");
  });

  it("only the active composer takes a draft request", async () => {
    boot({ sessions: [session({ id: "t1" }), session({ id: "t9", folder: API, cwd: API })] });
    setState({ folder: API, panes: [WEB, API], focusPane: 1 });
    expect(getState().focusPane).toBe(1);
    await show(
      <>
        <Composer folder={WEB} pane={0} />
        <Composer folder={API} pane={1} />
      </>,
      root,
    );
    act(() => setState({ composerDraft: { text: "git pull", mode: "ai" } }));
    await settle();
    // No AI configured: the draft goes to the command mode.
    expect(field(0).value).toBe("");
    expect(field(1).value).toBe("git pull");
    expect(getState().composerDraft).toBeNull();
  });

  it("a draft request while replying to a program is dropped with a notice", async () => {
    busyWith("npm init", "name: ");
    await mount();
    act(() => setState({ composerDraft: { text: "ls", mode: "cmd" } }));
    await settle();
    expect(field().value).toBe("");
    expect(notices.map((n) => n.text)).toEqual(["Sal de Responder para editarlo"]);
  });

  it("agent mode asks the agent and shows the attached run", async () => {
    localStorage.setItem("tevask-composer-mode", "ai");
    boot({ providers: [provider({ id: "gemini", configured: true, model: "g" })], activeProvider: "gemini" });
    setState({ composerAttach: { id: "a", run: 0, label: "npm test" } });
    core.on("submit_prompt", () => activity({ id: "q" }));
    await mount();
    expect(field().placeholder).toBe("Pídele una tarea al agente");
    expect(root.querySelector(".composer__attach")!.textContent).toContain("Sobre «npm test»");
    await type("¿por qué falla?");
    await key("Enter");
    expect(core.callsOf("submit_prompt").map((c) => c.args)).toEqual([
      { folder: WEB, prompt: "¿por qué falla?", provider: "gemini", model: "g", attach: { id: "a", run: 0 }, terminal: "t1" },
    ]);
  });

  it("the arrow keys move the highlighted suggestion, and Enter or Tab applies it instead of running the text", async () => {
    boot();
    const items = ["checkout", "cherry-pick", "clean"].map((w) => ({ insert: w, label: w, kind: "command", detail: "" }));
    core.on("complete", () => ({ start: 4, token: "ch", items, pending: false }));
    core.on("start_action", () => activity({ id: "n", session: "t1" }));
    await mount();
    act(() => field().focus());
    await type("git ch");
    const list = root.querySelector<HTMLElement>('[role="listbox"]')!;
    // The field owns the list and names the row the arrows stand on.
    expect(field().getAttribute("aria-controls")).toBe(list.id);
    expect(field().hasAttribute("aria-activedescendant")).toBe(false);
    await key("ArrowDown");
    await key("ArrowDown");
    const row = list.querySelector<HTMLElement>('[aria-selected="true"]')!;
    expect(row.textContent).toContain("cherry-pick");
    expect(field().getAttribute("aria-activedescendant")).toBe(row.id);
    await key("Enter");
    expect(core.callsOf("start_action")).toEqual([]);
    expect(field().value).toBe("git cherry-pick ");

    await type("git ch");
    await key("ArrowUp");
    await key("Tab");
    expect(field().value).toBe("git clean ");
    expect(core.callsOf("start_action")).toEqual([]);
  });

  it("renders for none of the output it does not show, with or without text typed", async () => {
    // Runs of another folder and a finished run of this one: none is the composer's busy run.
    const running = (id: string, folder: string, t: string) =>
      activity({ id, folder, session: t, status: "running", runs: [termRun({ command: "yes", running: true })] });
    boot({
      sessions: [session({ id: "t1" }), session({ id: "t9", folder: API })],
      activities: [running("other", API, "t9"), running("mine", WEB, "t2"), activity({ id: "old", runs: [termRun({ command: "cmake ..", running: false, exitCode: 0 })] })],
    });
    await mount();
    let renders = 0;
    const previous = options.diffed;
    options.diffed = (vnode) => {
      if (vnode.type === Composer || vnode.type === ComposerField) renders++;
      previous?.(vnode);
    };
    try {
      for (const typed of ["", "cm"]) {
        if (typed) await type(typed);
        renders = 0;
        for (let i = 0; i < 5; i++) {
          act(() => applyEvent({ kind: "output", id: "other", run: 0, text: `línea ${i}\n`, pending: "" }));
          act(() => applyEvent({ kind: "output", id: "mine", run: 0, text: `línea ${i}\n`, pending: "…" }));
        }
        await settle();
        expect(renders).toBe(0);
      }
    } finally {
      options.diffed = previous;
    }
  });
});

