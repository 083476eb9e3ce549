import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, loadSnapshot, setState } from "../../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../../lib/testing/fixtures";
import type { AppStateSnapshot } from "../../../lib/types";
import { Dialogs } from "../../../views/layout/dialogs";
import { Sidebar } from "./sidebar";
import { clearPage, freshPage, show } from "../../../lib/testing/page";

const WS = (n: number) => `ws-00000000-0000-4000-8000-00000000000${n}`;
const FOLDERS = [1, 2, 3, 4, 5].map(WS);
const META = Object.fromEntries(FOLDERS.map((f, i) => [f, { alias: null, color: null, dir: `/home/ana/p${i}` }]));
let core: FakeCore;
let root: HTMLDivElement;

async function mount(over: Partial<AppStateSnapshot> = {}, folded: Record<string, boolean> = {}) {
  loadSnapshot(emptySnapshot({ folder: FOLDERS[0], folders: FOLDERS, folderMeta: META, ...over }));
  setState({ folded });
  await show(
    <>
      <Sidebar />
      <Dialogs />
    </>,
    root,
  );
}

const groups = () => [...root.querySelectorAll<HTMLElement>(".sgroup")];
const group = (name: string) => groups().find((g) => g.querySelector(".srow__name")?.textContent === name)!;
const mainOf = (g: Element) => g.querySelector<HTMLButtonElement>(".sidebar__item")!;
const byLabel = (label: string, within: ParentNode = document) => within.querySelector<HTMLElement>(`[aria-label="${label}"]`);
const menuItems = () => [...document.querySelectorAll<HTMLButtonElement>('[role="menu"] button')];
const menuItem = (text: string) => menuItems().find((b) => b.textContent === text)!;

async function click(el: Element | null) {
  await act(async () => {
    (el as HTMLElement).click();
    await settle();
  });
}

async function fire(el: EventTarget, event: Event) {
  await act(async () => {
    el.dispatchEvent(event);
    await settle();
  });
}

const pointer = (type: string, x: number, y: number) =>
  new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y });

// Rows 40 px high from y = 0, in a sidebar 260 px wide.
function layRows() {
  const box = (top: number, height: number, right = 260) => () =>
    ({ top, bottom: top + height, height, left: 0, right, width: right, x: 0, y: top }) as DOMRect;
  root.querySelectorAll<HTMLElement>("[data-row]").forEach((r, i) => (r.getBoundingClientRect = box(i * 40, 40)));
  root.querySelector<HTMLElement>(".sidebar__list")!.getBoundingClientRect = box(0, 1000);
  root.querySelector<HTMLElement>(".sidebar")!.getBoundingClientRect = box(0, 1000);
}

async function drag(from: number, to: { x: number; y: number }, release?: () => Element) {
  layRows();
  const row = root.querySelectorAll<HTMLElement>("[data-row]")[from];
  const y = from * 40 + 20;
  await fire(row, pointer("pointerdown", 100, y));
  await fire(window, pointer("pointermove", 100, y + 6));
  await fire(window, pointer("pointermove", to.x, to.y));
  const marks = [...root.querySelectorAll("[data-row]")].map((r) =>
    r.classList.contains("is-drop-before") ? "before" : r.classList.contains("is-drop-after") ? "after" : r.classList.contains("is-dragging") ? "dragging" : "",
  );
  await act(async () => {
    window.dispatchEvent(pointer("pointerup", to.x, to.y));
    // The browser's click follows the release at once, on the row under the pointer.
    (release?.() as HTMLElement | undefined)?.click();
    await settle();
  });
  return marks;
}

beforeEach(() => {
  ({ core, root } = freshPage());
  core.on("open_folder", (a) => ({ folder: a.folder, folders: getState().folders }));
  core.on("move_folder", (a) => {
    const list = getState().folders.filter((f) => f !== a.folder);
    const from = getState().folders.indexOf(a.folder as string);
    list.splice(from + (a.delta as number), 0, a.folder as string);
    return list;
  });
  core.on("restore_sessions", () => []);
});

afterEach(() => {
  clearPage(root, core);
});

describe("session groups", () => {
  it("lists the sessions in order with their names as text, never as markup", async () => {
    await mount({
      folderMeta: {
        ...META,
        [FOLDERS[1]]: { alias: "<b id=x>negrita</b>", color: "red" },
        [FOLDERS[2]]: { alias: "abc\u202Egnp.exe\u0007", color: "violet" },
      },
    });
    expect(groups().map((g) => g.querySelector(".srow__name")!.textContent)).toEqual([
      "p0",
      "<b id=x>negrita</b>",
      "abc<U+202E>gnp.exe\u2407",
      "p3",
      "p4",
    ]);
    expect(root.querySelector("#x")).toBeNull();
    // A colour outside the fixed list gives no class at all.
    expect(groups()[1].className).toContain("folder-c-red");
    expect(groups()[2].className).not.toContain("folder-c-");
    expect(byLabel(`Nueva terminal en <b id=x>negrita</b>`)).not.toBeNull();
  });

  it("a folded session shows its failed idle terminals and its busy ones as counts", async () => {
    const failed = termRun({ running: false, exitCode: 2 });
    await mount({
      sessions: [
        session({ id: "t1", folder: FOLDERS[0], number: 1 }),
        session({ id: "t2", folder: FOLDERS[0], number: 2 }),
        session({ id: "t3", folder: FOLDERS[0], number: 3, busy: "a3" }),
      ],
      activities: [
        activity({ id: "a1", folder: FOLDERS[0], session: "t1", runs: [failed] }),
        activity({ id: "a2", folder: FOLDERS[0], session: "t2", runs: [failed] }),
        activity({ id: "a3", folder: FOLDERS[0], session: "t3", runs: [termRun()] }),
        activity({ id: "a4", folder: FOLDERS[1], status: "awaitingConfirmation" }),
      ],
    }, { [FOLDERS[0]]: true });
    const g = group("p0");
    expect(byLabel("2 con error", g)?.textContent).toBe("2");
    expect(byLabel("1 en marcha", g)).not.toBeNull();
    expect(g.querySelector(".srow__busy")!.textContent).toBe("1");
    expect(g.querySelector<HTMLElement>(".sgroup__terms")!.hidden).toBe(true);
    expect(byLabel("Esperando confirmación", g)).toBeNull();
    expect(byLabel("Esperando confirmación", group("p1"))!.title).toBe("Revisar confirmación");

    // Unfolded, the error count goes; the pulse stays, without its number.
    await click(byLabel("Desplegar terminales de p0", g));
    expect(byLabel("2 con error", g)).toBeNull();
    expect(g.querySelector(".srow__busy")!.textContent).toBe("");
    expect(JSON.parse(localStorage.getItem("tevask-folded")!)).toEqual({ [FOLDERS[0]]: false });
    const rows = [...g.querySelectorAll(".sgroup__terms .srow__main")];
    expect(rows.map((r) => r.querySelector("[role=img]")?.getAttribute("aria-label"))).toEqual([
      "El último comando falló",
      "El último comando falló",
      "En marcha",
    ]);
  });

  it("a terminal whose run the person stopped is neither marked nor counted as failed", async () => {
    await mount({
      sessions: [session({ id: "t1", folder: FOLDERS[0], number: 1 })],
      activities: [activity({ id: "a1", folder: FOLDERS[0], session: "t1", status: "cancelled", runs: [termRun({ running: false, exitCode: 130 })] })],
    }, { [FOLDERS[0]]: true });
    const g = group("p0");
    expect(g.querySelector(".count--err")).toBeNull();
    await click(byLabel("Desplegar terminales de p0", g));
    const dot = g.querySelector(".sgroup__terms .srow__main [role=img]");
    expect(dot?.getAttribute("aria-label")).toBe("Detenido");
    expect(dot?.classList.contains("dot--err")).toBe(false);
  });

  it("a current session without terminals has no chevron and a click on it does nothing", async () => {
    await mount();
    const g = group("p0");
    expect(g.querySelector(".srow__fold")).toBeNull();
    expect(mainOf(g).title).toBe(
      "/home/ana/p0\nSesión abierta · clic derecho para más opciones · arrástrala para cambiar el orden (o Alt+↑/↓), o a la derecha para abrirla al lado",
    );
    const before = getState();
    await click(mainOf(g));
    expect(getState()).toBe(before);
    expect(core.callsOf("open_folder")).toHaveLength(0);
  });

  it("a click on another session unfolds it and makes it current", async () => {
    await mount({ sessions: [session({ id: "t9", folder: FOLDERS[2] })] }, { [FOLDERS[2]]: true });
    expect(mainOf(group("p2")).title).toContain("\nClic para abrirla · ");
    await click(mainOf(group("p2")));
    expect(core.callsOf("open_folder").map((c) => c.args)).toEqual([{ folder: FOLDERS[2] }]);
    expect(getState().folder).toBe(FOLDERS[2]);
    expect(getState().folded[FOLDERS[2]]).toBe(false);
    expect(mainOf(group("p2")).title).toContain("\nClic para plegar sus terminales · ");
  });

  it("resting and saved terminals are listed and open the way each needs", async () => {
    core.on("resume_terminal", (a) => session({ id: a.id as string, folder: FOLDERS[0], number: 2 }));
    await mount({ savedTerminals: [{ id: "s1", folder: FOLDERS[0], number: 1, name: "servidor", cwd: "/home/ana/p0/api" }] });
    act(() => setState({ sleeping: { [FOLDERS[0]]: [{ id: "r2", folder: FOLDERS[0], number: 2, name: null, cwd: null }] } }));
    const g = group("p0");
    const rows = [...g.querySelectorAll(".sgroup__terms .srow__main")];
    expect(rows.map((r) => [r.getAttribute("aria-label"), r.textContent])).toEqual([
      [null, "servidorapi"],
      ["Terminal 2 En reposo", "Terminal 2En reposo"],
    ]);
    await click(rows[1]);
    expect(core.callsOf("resume_terminal").map((c) => c.args)).toEqual([{ folder: FOLDERS[0], id: "r2" }]);
    expect(getState().focusTerm[FOLDERS[0]]).toBe("r2");
    expect(getState().sleeping[FOLDERS[0]]).toEqual([]);
  });
});

describe("row menus", () => {
  it("a right click opens the session menu at the pointer; closing the sidebar closes it", async () => {
    await mount();
    await fire(mainOf(group("p1")), new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 60 }));
    expect(document.querySelector('[role="menu"]')!.getAttribute("aria-label")).toBe("Opciones de p1");
    expect(menuItems().map((b) => b.textContent)).toContain("Abrir al lado");
    act(() => setState({ sidebarOpen: false }));
    await settle();
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(root.querySelector(".sidebar")!.getAttribute("aria-hidden")).toBe("true");
  });

  it("Escape closes a row's menu and gives the focus back to its trailing button", async () => {
    await mount({ sessions: [session({ id: "t1", folder: FOLDERS[0] })] });
    const trail = byLabel("Opciones de Terminal 1", root)!;
    await click(trail);
    await fire(document.querySelector('[role="menu"]')!, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(document.activeElement).toBe(trail);
  });
});

describe("reordering sessions", () => {
  it.each([
    ["Alt+ArrowDown moves a row one place down", 1, "ArrowDown", [{ folder: FOLDERS[1], delta: 1 }]],
    ["Alt+ArrowUp moves a row one place up", 1, "ArrowUp", [{ folder: FOLDERS[1], delta: -1 }]],
    ["Alt+ArrowUp on the first row does nothing", 0, "ArrowUp", []],
    ["Alt+ArrowDown on the last row does nothing", 4, "ArrowDown", []],
  ])("%s", async (_, index, key, calls) => {
    await mount();
    const row = root.querySelectorAll("[data-row]")[index];
    await fire(row.querySelector(".sidebar__item")!, new KeyboardEvent("keydown", { key, altKey: true, bubbles: true }));
    expect(core.callsOf("move_folder").map((c) => c.args)).toEqual(calls);
  });

  it("a drag of row 1 past the last row moves it by 3 and takes the list from the answer", async () => {
    await mount();
    expect(await drag(1, { x: 100, y: 195 }, () => mainOf(group("p1")))).toEqual(["", "dragging", "", "", "after"]);
    expect(core.callsOf("move_folder").map((c) => c.args)).toEqual([{ folder: FOLDERS[1], delta: 3 }]);
    expect(getState().folders).toEqual([FOLDERS[0], FOLDERS[2], FOLDERS[3], FOLDERS[4], FOLDERS[1]]);
    expect(document.documentElement.classList.contains("is-reordering")).toBe(false);
    // The click that ends the drag opens nothing; the next one does.
    expect(core.callsOf("open_folder")).toHaveLength(0);
    await click(mainOf(group("p4")));
    expect(core.callsOf("open_folder")).toHaveLength(1);
  });

  it("a drop between a row and the next shows no mark and moves nothing", async () => {
    await mount();
    // The pointer just above row 2's middle: target 2, the place right after row 1.
    expect(await drag(1, { x: 100, y: 99 })).toEqual(["", "dragging", "", "", ""]);
    expect(core.callsOf("move_folder")).toHaveLength(0);
  });

  it("a drop beyond the sidebar's right edge opens the session beside the current one", async () => {
    await mount();
    layRows();
    const row = root.querySelectorAll<HTMLElement>("[data-row]")[2];
    await fire(row, pointer("pointerdown", 100, 100));
    await fire(window, pointer("pointermove", 300, 100));
    expect(getState().splitDrop).toBe(true);
    await fire(window, pointer("pointerup", 300, 100));
    expect(getState().splitDrop).toBe(false);
    expect(getState().panes).toEqual([FOLDERS[0], FOLDERS[2]]);
    expect(core.callsOf("move_folder")).toHaveLength(0);
  });

  it("Escape abandons a drag; a press on the trailing button never starts one", async () => {
    await mount();
    layRows();
    const rows = root.querySelectorAll<HTMLElement>("[data-row]");
    await fire(rows[0], pointer("pointerdown", 100, 20));
    await fire(window, pointer("pointermove", 100, 195));
    await fire(window, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await fire(window, pointer("pointerup", 100, 195));
    await fire(rows[0].querySelector(".srow__btn")!, pointer("pointerdown", 250, 20));
    await fire(window, pointer("pointermove", 250, 195));
    await fire(window, pointer("pointerup", 250, 195));
    expect(core.callsOf("move_folder")).toHaveLength(0);
    expect(root.querySelector(".is-dragging")).toBeNull();
  });
});

describe("terminal rows", () => {
  async function openMenu(label: string) {
    await click(byLabel(`Opciones de ${label}`, root));
  }

  it("the only terminal cannot be closed; a busy one asks first and then closes", async () => {
    core.on("close_session", () => null);
    await mount({ sessions: [session({ id: "t1", folder: FOLDERS[0], cwd: "/home/ana/p0/src" })] });
    const row = group("p0").querySelector(".sgroup__terms .srow")!;
    expect(row.classList.contains("is-focused")).toBe(true);
    expect(row.querySelector(".srow__cwd")!.getAttribute("title")).toBe("/home/ana/p0/src");
    await openMenu("Terminal 1");
    expect(menuItems().map((b) => [b.textContent, b.disabled])).toEqual([
      ["Dividir: otra terminal al lado", false],
      ["Cerrar terminal", true],
    ]);
    await fire(document.querySelector('[role="menu"]')!, new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));

    act(() => setState((s) => ({ sessions: { ...s.sessions, t2: session({ id: "t2", folder: FOLDERS[0], number: 2, busy: "a1" }) } })));
    await openMenu("Terminal 2");
    expect(menuItems().map((b) => b.textContent)).toEqual(["Ver al lado", "Cerrar terminal"]);
    await click(menuItem("Cerrar terminal"));
    expect(document.querySelector(".menu__confirm p")!.textContent).toBe("¿Cerrar «Terminal 2»? Se detendrá lo que tiene en marcha.");
    expect(core.callsOf("close_session")).toHaveLength(0);
    await click([...document.querySelectorAll<HTMLButtonElement>(".menu__confirm button")].find((b) => b.textContent === "Cerrar terminal")!);
    expect(core.callsOf("close_session").map((c) => c.args)).toEqual([{ id: "t2" }]);
  });

  it("Ver al lado pairs the terminal, and the row reads Dejar de verla al lado after", async () => {
    await mount({ sessions: [session({ id: "t1", folder: FOLDERS[0], used: 2 }), session({ id: "t2", folder: FOLDERS[0], number: 2 })] });
    await openMenu("Terminal 2");
    await click(menuItem("Ver al lado"));
    expect(getState().pairTerm[FOLDERS[0]]).toBe("t2");
    expect(group("p0").querySelectorAll(".sgroup__terms .srow")[1].classList.contains("is-beside")).toBe(true);
    await openMenu("Terminal 2");
    expect(menuItems()[0].textContent).toBe("Dejar de verla al lado");
  });
});
