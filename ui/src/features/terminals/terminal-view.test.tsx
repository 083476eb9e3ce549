import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSnapshot, resetStore } from "../../lib/store";
import { deferred, emptySnapshot, FakeCore, settle, type Deferred } from "../../lib/testing/fakeCore";
import { clearPage, newRoot } from "../../lib/testing/page";
import { session } from "../../lib/testing/fixtures";
import { exitLine, TerminalView } from "./terminal-view";
import { setWidgetFactory, type TermWidget, type WidgetOptions } from "./widget";

// A widget that records what it was asked to draw and lets the test decide when a write is
// drawn and what the person types.
class ScriptedWidget implements TermWidget {
  cols = 80;
  rows = 24;
  written: string[] = [];
  pasted: string[] = [];
  drawQueue: (() => void)[] = [];
  options: Partial<WidgetOptions>;
  disposed = false;
  private data?: (d: string) => void;
  keyHandler?: (e: KeyboardEvent) => boolean;
  selection = "";
  constructor(options: WidgetOptions) {
    this.options = { ...options };
  }
  open() {}
  fit() {}
  write(data: string, done?: () => void) {
    this.written.push(data);
    if (done) this.drawQueue.push(done);
  }
  drawAll() {
    for (const done of this.drawQueue.splice(0)) done();
  }
  paste(text: string) {
    this.pasted.push(text);
    this.data?.(text.replace(/\r?\n/g, "\r"));
  }
  type(data: string) {
    this.data?.(data);
  }
  onData(l: (d: string) => void) {
    this.data = l;
    return { dispose: () => (this.data = undefined) };
  }
  onResize() {
    return { dispose() {} };
  }
  onKey(h: (e: KeyboardEvent) => boolean) {
    this.keyHandler = h;
  }
  hasSelection() {
    return this.selection !== "";
  }
  getSelection() {
    return this.selection;
  }
  clearSelection() {
    this.selection = "";
  }
  focus() {}
  set(o: Partial<WidgetOptions>) {
    Object.assign(this.options, o);
  }
  dispose() {
    this.disposed = true;
  }
}

const T1 = "t1";
let core: FakeCore;
let widgets: ScriptedWidget[];
let opens: Deferred[];
let root: HTMLDivElement;

const writes = () => core.callsOf("term_write").map((c) => c.args.data);
const channelOf = (n: number) => (core.callsOf("term_open")[n].args.onEvent as { id: number }).id;

beforeEach(() => {
  localStorage.clear();
  resetStore();
  core = new FakeCore().install();
  core.on("term_write", () => null).on("term_resize", () => null).on("term_detach", () => null).on("term_ack", () => null);
  opens = core.hold("term_open");
  loadSnapshot(emptySnapshot({ sessions: [session({ id: T1 })] }));
  widgets = [];
  setWidgetFactory((o) => {
    const w = new ScriptedWidget(o);
    widgets.push(w);
    return w;
  });
  root = newRoot();
});
afterEach(() => {
  clearPage(root, core);
  setWidgetFactory(null);
  vi.restoreAllMocks();
});

async function mount(typing = true) {
  act(() => render(<TerminalView id={T1} label="Pantalla de Terminal 1" typing={typing} />, root));
  await settle();
}

describe("terminal view", () => {
  it("acknowledges what the widget parsed, the replay included, under the view's attachment", async () => {
    await mount();
    const w = widgets[0];
    const ch = channelOf(0);
    // The replay, parsed before the attachment is known, is told with it.
    core.send(ch, { kind: "data", data: "r".repeat(50) });
    w.drawAll();
    opens[0].resolve({ shell: "bash", attachment: 7 });
    await settle();
    expect(core.callsOf("term_ack").map((c) => c.args)).toEqual([{ id: T1, attachment: 7, parsed: 50 }]);
    // Written but not parsed yet: nothing more; then about every 128 Ki units parsed.
    const chunk = "x".repeat(100_000);
    for (let i = 0; i < 3; i++) core.send(ch, { kind: "data", data: chunk });
    await settle();
    expect(core.callsOf("term_ack")).toHaveLength(1);
    w.drawQueue.shift()!();
    w.drawQueue.shift()!();
    await settle();
    expect(core.callsOf("term_ack").map((c) => c.args.parsed)).toEqual([50, 200_050]);
    // Unmounted: the view lets its stream go and acknowledges nothing more.
    act(() => render(null, root));
    w.drawAll();
    await settle();
    expect(core.callsOf("term_ack")).toHaveLength(2);
    expect(core.callsOf("term_detach").map((c) => c.args)).toEqual([{ id: T1, attachment: 7 }]);
  });

  it("input waits until every replayed chunk is drawn, so a query in the scrollback is not answered twice", async () => {
    await mount();
    const w = widgets[0];
    const ch = channelOf(0);
    core.send(ch, { kind: "data", data: "old output\r\n" });
    core.send(ch, { kind: "data", data: "\x1b[6n" });
    opens[0].resolve({ shell: "bash", attachment: 7 });
    await settle();
    // The widget answers the cursor query while drawing the replay, and the person types.
    w.type("\x1b[12;1R");
    w.type("l");
    w.drawQueue.shift()!();
    w.type("s");
    expect(writes()).toEqual([]);
    w.drawAll();
    w.type("x");
    await settle();
    expect(writes()).toEqual(["x"]);
    expect(core.callsOf("term_resize").map((c) => c.args)).toEqual([{ id: T1, cols: 80, rows: 24 }]);
    // Live output after the answer is written without holding input back.
    core.send(ch, { kind: "data", data: "\x1b[6n" });
    w.type("\x1b[13;1R");
    await settle();
    expect(writes()).toEqual(["x", "\x1b[13;1R"]);
  });

  it("unmounting before the open answers still detaches the attachment the late answer carries", async () => {
    await mount();
    act(() => render(null, root));
    expect(widgets[0].disposed).toBe(true);
    opens[0].resolve({ shell: "bash", attachment: 9 });
    await settle();
    expect(core.callsOf("term_detach").map((c) => c.args)).toEqual([{ id: T1, attachment: 9 }]);
    expect(core.callsOf("term_resize")).toEqual([]);
    // Output for the old view is dropped.
    core.send(channelOf(0), { kind: "data", data: "late" });
    expect(widgets[0].written).toEqual([]);
  });

  it("unmounting an attached view detaches it", async () => {
    await mount();
    opens[0].resolve({ shell: "bash", attachment: 3 });
    await settle();
    act(() => render(null, root));
    await settle();
    expect(core.callsOf("term_detach").map((c) => c.args)).toEqual([{ id: T1, attachment: 3 }]);
  });

  it("the shell's end writes the exit line and input stops", async () => {
    await mount();
    opens[0].resolve({ shell: "bash", attachment: 1 });
    await settle();
    core.send(channelOf(0), { kind: "exit", code: 2 });
    widgets[0].type("ls\r");
    await settle();
    expect(widgets[0].written.at(-1)).toBe("\r\n\x1b[90m[La shell ha terminado con código 2.]\x1b[0m\r\n");
    expect(exitLine(null)).toBe("\r\n\x1b[90m[La shell ha terminado.]\x1b[0m\r\n");
    expect(writes()).toEqual([]);
  });

  it("a failed open shows the core's sentence, and reconnecting opens anew with a new widget", async () => {
    await mount();
    opens[0].reject("Esa terminal ya no existe.");
    await settle();
    const alert = root.querySelector("[role=alert]")!;
    expect(alert.textContent).toContain("Esa terminal ya no existe.");
    widgets[0].type("a");
    act(() => (alert.querySelector("button") as HTMLButtonElement).click());
    await settle();
    expect(root.querySelector("[role=alert]")).toBeNull();
    expect(widgets).toHaveLength(2);
    expect(widgets[0].disposed).toBe(true);
    expect(core.callsOf("term_open")).toHaveLength(2);
    opens[1].resolve({ shell: "bash", attachment: 2 });
    await settle();
    widgets[1].type("b");
    await settle();
    expect(writes()).toEqual(["b"]);
  });

  it("Mod+Shift+V pastes through the widget, so a multi-line clipboard arrives as one paste", async () => {
    const clip = deferred<string>();
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { readText: () => clip.promise, writeText: vi.fn(async () => {}) } });
    await mount();
    opens[0].resolve({ shell: "bash", attachment: 1 });
    await settle();
    const e = new KeyboardEvent("keydown", { key: "V", ctrlKey: true, shiftKey: true, cancelable: true });
    expect(widgets[0].keyHandler!(e)).toBe(false);
    expect(e.defaultPrevented).toBe(true);
    clip.resolve("rm -rf build\necho done\n");
    await settle();
    expect(widgets[0].pasted).toEqual(["rm -rf build\necho done\n"]);
    expect(writes()).toEqual(["rm -rf build\recho done\r"]);
  });

  it("a view the person does not type into hides its cursor and hands a letter to the composer", async () => {
    const field = document.createElement("textarea");
    field.id = "prompt";
    document.body.append(field);
    await mount(false);
    const w = widgets[0];
    expect(w.options.typing).toBe(false);
    expect(w.options.theme).toMatchObject({ cursor: "#00000000", cursorAccent: "#00000000" });
    expect(w.keyHandler!(new KeyboardEvent("keydown", { key: "a" }))).toBe(false);
    expect(document.activeElement).toBe(field);
    opens[0].resolve({ shell: "bash", attachment: 1 });
    await settle();
    w.type("a");
    await settle();
    expect(writes()).toEqual([]);
  });

  it("the typing flag switches input on without a new attachment", async () => {
    await mount(false);
    opens[0].resolve({ shell: "bash", attachment: 1 });
    await settle();
    act(() => render(<TerminalView id={T1} label="Pantalla de Terminal 1" typing />, root));
    widgets[0].type("q");
    await settle();
    expect(widgets[0].options.typing).toBe(true);
    expect(writes()).toEqual(["q"]);
    expect(core.callsOf("term_open")).toHaveLength(1);
  });
});
