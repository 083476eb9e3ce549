import { render } from "preact";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pathsFromUriList } from "./drops";
import { ErrorBoundary } from "./error-boundary";
import { armLeaveAnimation, LEAVE_LIMIT_MS } from "./leave";
import { keyRatio, pointerRatio } from "./split-handle";
import { Toast, TOAST_MS, useToast, type Notice } from "./toast";
import { clearPage, newRoot } from "../../lib/testing/page";

let root: HTMLDivElement;
beforeEach(() => {
  root = newRoot();
});
afterEach(() => {
  clearPage(root);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("dropped items", () => {
  it.each([
    ["file:///home/ana/web\r\nfile:///home/ana/notas%20de%20clase.txt", ["/home/ana/web", "/home/ana/notas de clase.txt"]],
    ["# a comment\nfile://localhost/srv/db\n\n", ["/srv/db"]],
    ["file:///tmp/%E2%82%AC", ["/tmp/€"]],
    ["https://example.com/x\nfile://otra-maquina/share\nfile:///bad%ZZ", []],
  ])("%j", (list, paths) => expect(pathsFromUriList(list)).toEqual(paths));
});

describe("split handle", () => {
  it.each([
    ["ArrowLeft", false, 0.5, 0.45],
    ["ArrowUp", true, 0.5, 0.4],
    ["ArrowDown", false, 0.5, 0.55],
    ["ArrowRight", true, 0.5, 0.6],
    ["Home", false, 0.6, 0.25],
    ["End", false, 0.3, 0.75],
    ["Enter", false, 0.5, null],
  ] as const)("%s (shift %s) from %s", (key, shift, from, to) => {
    const r = keyRatio(key, shift, from);
    if (to === null) expect(r).toBeNull();
    else expect(r).toBeCloseTo(to, 10);
  });

  it("a drag past the edge asks for a ratio outside the split, for the store to limit", () => {
    expect(pointerRatio(-50, 0, 1000)).toBeLessThan(0.25);
    expect(pointerRatio(1400, 0, 1000)).toBeGreaterThan(0.75);
    expect(pointerRatio(300, 100, 0)).toBe(0.5);
  });
});

describe("toast", () => {
  function Host({ expose }: { expose: (show: (n: Notice) => void) => void }) {
    const [shown, show, close] = useToast();
    expose(show);
    return shown ? <Toast key={shown.serial} notice={shown.notice} onClose={close} /> : null;
  }

  it("an error is an alert, info a status, and a newer notice restarts the 6000 ms", async () => {
    vi.useFakeTimers();
    let show!: (n: Notice) => void;
    act(() => render(<Host expose={(s) => (show = s)} />, root));
    act(() => show({ tone: "error", text: "No se pudo copiar al portapapeles." }));
    expect(root.querySelector('[role="alert"]')?.textContent).toContain("No se pudo copiar al portapapeles.");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4000);
    });
    act(() => show({ tone: "info", text: "Primero crea una sesión." }));
    expect(root.querySelector('[role="alert"]')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(TOAST_MS - 1);
    });
    expect(root.querySelector('[role="status"]')?.textContent).toContain("Primero crea una sesión.");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(root.querySelector(".toast")).toBeNull();
  });

  it("closes with its button", () => {
    let show!: (n: Notice) => void;
    act(() => render(<Host expose={(s) => (show = s)} />, root));
    act(() => show({ tone: "info", text: "Hola" }));
    act(() => root.querySelector<HTMLButtonElement>('[aria-label="Cerrar aviso"]')!.click());
    expect(root.querySelector(".toast")).toBeNull();
  });
});

describe("error boundary", () => {
  it("shows the error, logs it, and renders again without reloading", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Flaky() {
      if (fail) throw new Error("<b>no</b> cabe");
      return <p>de vuelta</p>;
    }
    act(() =>
      render(
        <ErrorBoundary>
          <Flaky />
        </ErrorBoundary>,
        root,
      ),
    );
    expect(root.querySelector("h1")?.textContent).toBe("Algo ha fallado");
    // The message is text, never markup.
    expect(root.querySelector("pre")?.textContent).toBe("<b>no</b> cabe");
    expect(root.querySelector("pre b")).toBeNull();
    expect(log).toHaveBeenCalledWith("Tevask: error al pintar la interfaz", expect.any(Error));
    const buttons = [...root.querySelectorAll("button")].map((b) => b.textContent);
    expect(buttons).toEqual(["Recargar", "Intentarlo sin recargar"]);
    fail = false;
    act(() => [...root.querySelectorAll("button")][1].click());
    expect(root.textContent).toBe("de vuelta");
  });
});

describe("leave animation", () => {
  function Host({ expose }: { expose: (set: (v: number) => void) => void }) {
    const [v, set] = useState(0);
    expose(set);
    return (
      <div id="host">
        {v === 1 && (
          <div id="pop" class="popover">
            <input id="field" />
            <button>uno</button>
          </div>
        )}
        {v === 2 && <div class="popover">otra</div>}
        {v === 3 && <div class="sheet-backdrop">hoja</div>}
      </div>
    );
  }

  it("leaves an inert copy without ids in the old place, gone after 450 ms", async () => {
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    const disarm = armLeaveAnimation(document.body);
    let set!: (v: number) => void;
    act(() => render(<Host expose={(s) => (set = s)} />, root));
    act(() => set(1));
    (document.getElementById("field") as HTMLInputElement).value = "escrito";
    vi.useFakeTimers();
    act(() => set(0));
    await Promise.resolve();
    await vi.advanceTimersByTimeAsync(0);
    const copy = root.querySelector(".popover.is-leaving") as HTMLElement;
    expect(copy).not.toBeNull();
    expect(copy.parentElement?.id).toBe("host");
    expect(copy.getAttribute("aria-hidden")).toBe("true");
    expect(copy.hasAttribute("inert")).toBe(true);
    expect(copy.querySelectorAll("[id]").length + (copy.id ? 1 : 0)).toBe(0);
    expect(copy.querySelector("input")!.value).toBe("escrito");
    await vi.advanceTimersByTimeAsync(LEAVE_LIMIT_MS);
    expect(root.querySelector(".is-leaving")).toBeNull();
    disarm();
    vi.unstubAllGlobals();
  });

  it("a popover replaced by a new one leaves no copy; reduced motion leaves none at all", async () => {
    const query = { matches: false };
    vi.stubGlobal("matchMedia", () => query);
    const disarm = armLeaveAnimation(document.body);
    let set!: (v: number) => void;
    act(() => render(<Host expose={(s) => (set = s)} />, root));
    act(() => set(1));
    act(() => set(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(root.querySelectorAll(".is-leaving")).toHaveLength(0);
    query.matches = true;
    act(() => set(3));
    act(() => set(0));
    await new Promise((r) => setTimeout(r, 0));
    expect(root.querySelectorAll(".is-leaving")).toHaveLength(0);
    disarm();
    vi.unstubAllGlobals();
  });
});
