import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeCore, emptySnapshot, settle } from "../../lib/testing/fakeCore";
import { getState, pageStore } from "../../lib/store";
import { setLookResolver } from "../../lib/selectors";
import { resolveLook } from "../../theme";
import { AppRoot } from "./app-root";
import { ErrorBoundary } from "./error-boundary";
import { clearPage, freshPage } from "../../lib/testing/page";

let root: HTMLDivElement;
let core: FakeCore;

beforeEach(() => {
  ({ core, root } = freshPage({ actions: false, notices: false }));
  setLookResolver(resolveLook);
});
afterEach(() => {
  clearPage(root, core);
  vi.restoreAllMocks();
});

async function mount() {
  await act(async () => {
    render(
      <ErrorBoundary>
        <AppRoot />
      </ErrorBoundary>,
      root,
    );
    await settle();
  });
  // Effects run after the first paint; the snapshot they ask for lands in a second turn.
  await act(settle);
}

const ctrl = (key: string, more: KeyboardEventInit = {}) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true, cancelable: true, ...more }));
  });

const WEB = "/home/ana/web";
const API = "/home/ana/api";

describe("start-up", () => {
  it("shows the busy splash until the snapshot, subscribed to activity and notices before asking for it", async () => {
    const held = core.hold("get_app_state");
    await mount();
    expect(root.querySelector('.splash[aria-busy="true"]')).not.toBeNull();
    expect([core.listenerCount("tevask://activity"), core.listenerCount("tevask://notice")]).toEqual([1, 1]);
    expect(core.calls.map((c) => c.cmd)).toEqual(["get_app_state"]);
    // What the core says while answering (a page loaded again after its process ended) is shown.
    const said = "La ventana dejó de funcionar y se ha vuelto a cargar. Lo que estaba en curso sigue.";
    await act(async () => {
      core.emit("tevask://notice", said);
      core.emit("tevask://notice", 7);
      held[0].resolve(emptySnapshot());
      await settle();
    });
    expect(root.querySelector(".splash")).toBeNull();
    expect(root.querySelector("h2")?.textContent).toBe("Crea tu primera sesión");
    expect(root.querySelector('.toast[role="alert"]')?.textContent).toBe(said);
    expect(core.listenerCount("tevask://open-folder")).toBe(1);
  });

  it("a core that refuses everything leaves the load-error screen with its sentence", async () => {
    core.failAll = "Tevask no responde.";
    await mount();
    expect(root.querySelector('[role="alert"]')?.textContent).toBe("No se pudo iniciar Tevask: Tevask no responde.");
  });

  it("a snapshot with unknown members and odd values still lays the page out", async () => {
    core.on("get_app_state", () => ({
      ...emptySnapshot({ folder: WEB, folders: [WEB, 42 as never, API] }),
      sessions: "none",
      providers: [{ id: "nadie" }],
      somethingNew: { deep: [1, 2] },
      folderMeta: { [WEB]: { alias: "Web", theme: "wine", color: "violet" } },
      sessionLook: { theme: "no-such-theme", fontSize: "grande" },
    }));
    await mount();
    expect(root.querySelector(".session-chip")?.textContent).toBe("Web");
    // "wine" is an older name of Dracula: the main column wears it.
    const main = root.querySelector<HTMLElement>(".main-col")!;
    expect(main.dataset.folderTheme).toBe("dracula");
    expect(main.style.getPropertyValue("--bg")).toBe("#21222c");
  });

  it("events for unknown folders and terminals change nothing", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    await mount();
    const before = getState();
    await act(async () => {
      core.activity({ kind: "sessionClosed", id: "nope" });
      core.activity({ kind: "removed", id: "nope" });
      await settle();
    });
    expect(getState()).toBe(before);
    // A terminal of a folder the sidebar does not list is kept, and the layout stays as it was.
    await act(async () => {
      core.activity({ kind: "session", session: { id: "z", folder: "/en/ningun/sitio", number: 1, name: null, shell: "bash", cwd: null, busy: "a1", used: 1 } as never });
      await settle();
    });
    expect(root.querySelector(".session-chip")?.textContent).toBe("web");
    expect(root.querySelector(".session-pane")).not.toBeNull();
  });

  it("storage that throws on every access still starts the page", async () => {
    const denied = () => {
      throw new Error("denied");
    };
    const spies = [vi.spyOn(Storage.prototype, "getItem").mockImplementation(denied), vi.spyOn(Storage.prototype, "setItem").mockImplementation(denied)];
    try {
      core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB, API] }));
      await mount();
      expect(root.querySelector(".session-pane")).not.toBeNull();
      ctrl("\\");
      expect(root.querySelectorAll(".pane")).toHaveLength(2);
    } finally {
      spies.forEach((s) => s.mockRestore());
    }
  });

  it("unmounting drops the subscriptions and an answer that comes later", async () => {
    const held = core.hold("get_app_state");
    await mount();
    act(() => render(null, root));
    expect([core.listenerCount("tevask://activity"), core.listenerCount("tevask://notice")]).toEqual([0, 0]);
    await act(async () => {
      held[0].resolve(emptySnapshot({ folder: WEB, folders: [WEB] }));
      await settle();
    });
    expect(getState().ready).toBe(false);
  });
});

describe("the layout", () => {
  it("shows two panes with their own looks and the split, and the main column none", async () => {
    localStorage.setItem("tevask-split", JSON.stringify({ panes: [WEB, API], focus: 0, ratio: 0.3 }));
    core.on("get_app_state", () =>
      emptySnapshot({
        folder: API,
        folders: [WEB, API],
        folderMeta: { [WEB]: { alias: null, color: null, theme: "nord" }, [API]: { alias: null, color: null, theme: "app" } },
        sessionLook: { theme: "dracula", fontSize: 15 },
      }),
    );
    await mount();
    const panes = [...root.querySelectorAll<HTMLElement>(".pane")];
    expect(panes.map((p) => [p.getAttribute("aria-label"), p.classList.contains("is-focused"), p.dataset.folderTheme])).toEqual([
      ["Panel: web", false, "nord"],
      ["Panel: api", true, undefined],
    ]);
    expect(panes[1].style.getPropertyValue("--mono-size")).toBe("15px");
    expect(root.querySelector<HTMLElement>(".split")!.style.getPropertyValue("--split")).toBe("30%");
    expect(root.querySelector<HTMLElement>(".main-col")!.hasAttribute("data-folder-theme")).toBe(false);
    expect(root.querySelector(".toolbar .session-chip")).toBeNull();
    expect([...root.querySelectorAll(".pane .session-chip")].map((c) => c.textContent)).toEqual(["web", "api"]);
  });

  it("dragging the handle past either edge stops at 25 % and 75 %, and ends on pointer up", async () => {
    localStorage.setItem("tevask-split", JSON.stringify({ panes: [WEB, API], focus: 0, ratio: 0.5 }));
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB, API] }));
    await mount();
    const split = root.querySelector<HTMLElement>(".split")!;
    split.getBoundingClientRect = () => ({ left: 100, top: 0, width: 800, height: 600, right: 900, bottom: 600, x: 100, y: 0, toJSON() {} });
    const handle = root.querySelector<HTMLElement>('[role="separator"]')!;
    const pointer = (type: string, clientX: number, target: EventTarget = window) =>
      act(() => {
        target.dispatchEvent(new PointerEvent(type, { clientX, button: 0, bubbles: true, cancelable: true }));
      });
    pointer("pointerdown", 500, handle);
    expect(document.documentElement.classList.contains("is-resizing")).toBe(true);
    pointer("pointermove", 300);
    expect(getState().splitRatio).toBeCloseTo(0.25, 10);
    pointer("pointermove", -4000);
    expect(getState().splitRatio).toBe(0.25);
    pointer("pointermove", 5000);
    expect(getState().splitRatio).toBe(0.75);
    pointer("pointerup", 5000);
    expect(document.documentElement.classList.contains("is-resizing")).toBe(false);
    pointer("pointermove", 500);
    expect(getState().splitRatio).toBe(0.75);
    act(() => {
      handle.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    });
    expect(getState().splitRatio).toBe(0.5);
    expect(split.style.getPropertyValue("--split")).toBe("50%");
  });

  it("the busy badge counts live terminals that run something", async () => {
    core.on("get_app_state", () =>
      emptySnapshot({
        folder: WEB,
        folders: [WEB],
        sessions: [
          { id: "a", folder: WEB, number: 1, name: null, shell: "bash", cwd: WEB, busy: "x", used: 1 },
          { id: "b", folder: WEB, number: 2, name: null, shell: "bash", cwd: WEB, busy: null, used: 2 },
        ] as never,
      }),
    );
    await mount();
    const button = root.querySelector<HTMLButtonElement>('[aria-label="Procesos y puertos"]')!;
    expect(button.title).toBe("Procesos y puertos (1 en marcha)");
    expect(button.querySelector(".badge")?.textContent).toBe("1");
  });

  it("shortcuts go through the store, and stop while a dialog is open", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    await mount();
    ctrl("b");
    expect(getState().sidebarOpen).toBe(false);
    expect(root.querySelector(".app")!.classList.contains("is-sidebar-closed")).toBe(true);
    ctrl(",");
    expect(getState().settingsOpen).toBe(true);
    ctrl("b");
    ctrl("k");
    expect(getState()).toMatchObject({ sidebarOpen: false, paletteOpen: false });
    const e = new KeyboardEvent("keydown", { key: "5", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      window.dispatchEvent(e);
    });
    expect(e.defaultPrevented).toBe(false);
  });

  it("the toast shows a failing action's sentence", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    core.on("open_session", () => {
      throw "No se pudo abrir la terminal.";
    });
    await mount();
    await act(async () => {
      root.querySelector<HTMLButtonElement>('[aria-label="Nueva terminal"]')!.click();
      await settle();
    });
    expect(root.querySelector('.toast[role="alert"]')?.textContent).toContain("No se pudo abrir la terminal.");
    expect(pageStore.notice).toBeTypeOf("function");
  });
});

describe("drops from the desktop", () => {
  function drop(over: "sidebar" | "workspace", uris: string) {
    const target = root.querySelector(over === "sidebar" ? ".sidebar" : ".workspace")!;
    vi.spyOn(document, "elementFromPoint").mockReturnValue(target);
    const data = { types: ["text/uri-list"], getData: (t: string) => (t === "text/uri-list" ? uris : ""), dropEffect: "none" };
    for (const type of ["dragenter", "dragover", "drop"]) {
      const e = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
      Object.assign(e, { dataTransfer: data, clientX: 10, clientY: 10 });
      window.dispatchEvent(e);
    }
  }

  it("over the workspace the quoted paths go to the composer; one with a line break is refused", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    await mount();
    await act(async () => {
      drop("workspace", "file:///home/ana/it's%20here\r\nfile:///tmp/a%0Arm%20-rf");
      await settle();
    });
    expect(getState().composerInsert?.text).toBe("'/home/ana/it'\\''s here'");
    expect(root.querySelector(".toast")?.textContent).toContain("Ruta no compatible con la terminal.");
    expect(core.callsOf("create_workspace")).toHaveLength(0);
  });

  it("over the sidebar folders become sessions even while one is open", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    core.on("create_workspace", (args) => ({ folder: "ws-1", folders: [WEB, "ws-1"], folderMeta: { "ws-1": { alias: null, color: null, dir: args.dir } } }));
    await mount();
    await act(async () => {
      drop("sidebar", "file:///srv/db");
      await settle();
    });
    expect(core.callsOf("create_workspace").map((c) => c.args)).toEqual([{ dir: "/srv/db", name: null }]);
    expect(getState()).toMatchObject({ folder: "ws-1", dropOnSidebar: false });
  });
});
