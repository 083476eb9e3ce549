import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSnapshot, setState } from "../../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../../lib/testing/fakeCore";
import { activity, provider, session, termRun } from "../../../lib/testing/fixtures";
import type { Activity } from "../../../lib/types";
import { OutputView } from "./output-view";
import { RunList } from "./run-list";
import { clearPage, freshPage } from "../../../lib/testing/page";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;

function show(a: Activity, recent = true) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1" })], activities: [a] }));
  act(() => render(<RunList activity={a} recent={recent} />, root));
}

beforeEach(() => {
  ({ core, root } = freshPage({ actions: false, notices: false }));
  core.on("notify", () => null);
});
afterEach(() => {
  clearPage(root, core);
  vi.useRealTimers();
});

describe("run rows", () => {
  it("a prompt unchanged for 1.5 s waits for an answer and notifies once per wait", async () => {
    vi.useFakeTimers({ now: 10_000 });
    localStorage.setItem("tevask-notify", "on");
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const a = activity({ id: "a", session: "t1", status: "running", runs: [termRun({ command: "npm init", startedAt: 9_000 })] });
    show(a);
    const live = (pending: string, at: number) =>
      act(() => setState({ outputs: { a: { run: 0, text: "", textBytes: 0, pending, truncated: false, at, received: 0 } } }));
    live("¿Continuar? ", 10_000);
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(root.textContent).not.toContain("Esperando tu respuesta");
    act(() => {
      vi.advanceTimersByTime(600);
    });
    expect(root.textContent).toContain("Esperando tu respuesta");
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    const notes = () => core.callsOf("notify").filter((c) => String(c.args.title).startsWith("Esperando tu respuesta"));
    expect(notes().map((c) => c.args.title)).toEqual(["Esperando tu respuesta: npm init"]);
    // New output ends the wait; the next wait notifies again.
    live("descargando…", Date.now());
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(root.textContent).not.toContain("Esperando tu respuesta");
    live("¿Sobrescribir? ", Date.now());
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    expect(notes()).toHaveLength(2);
    vi.useRealTimers();
    await settle();
  });

  it("a single run named as its card shows its output without a command row", () => {
    show(activity({ id: "a", title: "ls", runs: [termRun({ command: "ls", running: false, exitCode: 0, output: "a\nb" })] }), false);
    expect(root.querySelector(".run__command")).toBeNull();
    expect(root.querySelector("pre")!.textContent).toBe("a\nb");
    expect(root.textContent).toContain("Correcto");
  });

  it("a finished interactive last run is collapsed, an ordinary one of a recent card open", () => {
    show(activity({ id: "a", title: "x", runs: [termRun({ command: "top", running: false, exitCode: 0, output: "…", interactive: { kind: "screen", label: "top" } })] }));
    expect(root.querySelector("pre")).toBeNull();
    expect(root.textContent).toContain("Pantalla completa");
    act(() => render(null, root));
    show(activity({ id: "b", title: "x", runs: [termRun({ command: "ls", running: false, exitCode: 0, output: "a" })] }));
    expect(root.querySelector("pre")).not.toBeNull();
  });

  it("a run the person stopped reads Detenido in the neutral tone and offers no explanation", () => {
    const runs = [termRun({ command: "make", running: false, exitCode: 2 }), termRun({ command: "sleep 100", running: false, exitCode: 130 })];
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], providers: [provider({ id: "gemini", configured: true })] }));
    const a = activity({ id: "a", title: "x", status: "cancelled", runs });
    act(() => render(<RunList activity={a} recent />, root));
    const [first, last] = [...root.querySelectorAll<HTMLElement>(".run")];
    // An earlier run keeps its own failure; the stopped one is no failure.
    expect(first.textContent).toContain("Código 2");
    expect(first.textContent).toContain("Explicar");
    expect(last.querySelector(".tag--none")?.textContent).toBe("Detenido");
    expect(last.textContent).not.toContain("Código 130");
    expect(last.textContent).not.toContain("Explicar");
  });

  it("lines not run after a failure are listed with their count", () => {
    show(activity({ id: "a", title: "x", status: "failed", runs: [termRun({ command: "false", running: false, exitCode: 1, skipped: ["echo a", "echo b"] })] }));
    expect(root.textContent).toContain("Código 1");
    expect(root.querySelector(".run__skipped")!.textContent).toBe("Como este falló, no se ejecutaron las 2 líneas siguientes: echo a · echo b");
  });

  it("a cut run of the loaded history shows its whole kept output once it is shown", async () => {
    core.on("run_output", () => ({ output: "principio\nfinal", truncated: false }));
    const runs = [
      termRun({ command: "make", running: false, exitCode: 0, output: "final", truncated: true }),
      termRun({ command: "ls", running: false, exitCode: 0, output: "final", truncated: true }),
    ];
    show(activity({ id: "a", title: "x", runs }));
    // Only the shown (last) run asks; until the answer it shows the tail, marked as cut.
    const [first, last] = [...root.querySelectorAll<HTMLElement>(".run")];
    expect(last.querySelector("pre")!.textContent).toBe("final");
    expect(last.textContent).toContain("salida recortada");
    await act(settle);
    expect(core.callsOf("run_output").map((c) => c.args)).toEqual([{ id: "a", run: 1 }]);
    expect(last.querySelector("pre")!.textContent).toBe("principio\nfinal");
    expect(last.textContent).not.toContain("salida recortada");
    act(() => first.querySelector<HTMLElement>(".run__command")!.click());
    await act(settle);
    expect(core.callsOf("run_output")).toHaveLength(2);
    expect(first.querySelector("pre")!.textContent).toBe("principio\nfinal");
  });

  it("output that holds markup is shown as text", () => {
    show(activity({ id: "a", title: "x", runs: [termRun({ command: "cat x.html", running: false, exitCode: 0, output: '<img src=x onerror="alert(1)">' })] }));
    expect(root.querySelector("img")).toBeNull();
    expect(root.querySelector("pre")!.textContent).toBe('<img src=x onerror="alert(1)">');
  });
});

describe("output view", () => {
  function sized(pre: HTMLElement, scrollHeight: number, clientHeight: number) {
    Object.defineProperty(pre, "scrollHeight", { configurable: true, get: () => scrollHeight });
    Object.defineProperty(pre, "clientHeight", { configurable: true, get: () => clientHeight });
  }

  it("follows the end, unless the person scrolled up", () => {
    act(() => render(<OutputView text="a" live />, root));
    const pre = root.querySelector("pre")!;
    sized(pre, 1000, 100);
    act(() => render(<OutputView text="ab" live />, root));
    expect(pre.scrollTop).toBe(1000);
    pre.scrollTop = 200;
    act(() => {
      pre.dispatchEvent(new Event("scroll"));
    });
    sized(pre, 2000, 100);
    act(() => render(<OutputView text="abc" live />, root));
    expect(pre.scrollTop).toBe(200);
  });

  it.each([
    ["", true, "Esperando salida…"],
    ["", false, "(sin salida)"],
  ])("empty text %#", (text, live, shown) => {
    act(() => render(<OutputView text={text} live={live} />, root));
    expect(root.textContent).toBe(shown);
  });
});
