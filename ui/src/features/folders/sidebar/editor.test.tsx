import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, loadSnapshot, setState, type Notice } from "../../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../../lib/testing/fakeCore";
import { session } from "../../../lib/testing/fixtures";
import type { AppStateSnapshot } from "../../../lib/types";
import { Dialogs } from "../../../views/layout/dialogs";
import { SessionHead, SessionMenuButton } from "./session-menu";
import { clearPage, freshPage, show } from "../../../lib/testing/page";

const WS = "ws-00000000-0000-4000-8000-000000000001";
const OTHER = "ws-00000000-0000-4000-8000-000000000002";
const PLAIN = "/srv/viejo";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

async function mount(folder: string, over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(
    emptySnapshot({
      folder,
      folders: [WS, OTHER, PLAIN],
      folderMeta: { [WS]: { alias: null, color: null, dir: "/home/ana/web" }, [OTHER]: { alias: "Otra", color: null } },
      ...over,
    }),
  );
  await show(
    <>
      <SessionHead folder={folder} />
      <SessionMenuButton folder={folder} />
      <Dialogs />
    </>,
    root,
  );
}

async function click(el: Element | null | undefined) {
  if (!el) throw new Error("nothing to click");
  await act(async () => {
    (el as HTMLElement).click();
    await settle();
  });
}

const button = (text: string, within: ParentNode = document) =>
  [...within.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text || b.getAttribute("aria-label") === text);
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"], [role="alertdialog"]');
const nameField = () => dialog()!.querySelector<HTMLInputElement>("input")!;

async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await settle();
  });
}

async function openMenu() {
  await click(root.querySelector('[aria-label="Acciones de sesión"]'));
  return [...document.querySelectorAll<HTMLButtonElement>('[role="menu"] button')].map((b) => b.textContent);
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  core.on("set_folder_meta", (a) => ({ [a.folder as string]: a.meta }));
  core.on("open_folder", (a) => ({ folder: a.folder, folders: getState().folders }));
});

afterEach(() => {
  clearPage(root, core);
});

describe("the session menu", () => {
  it.each([
    [
      "a current workspace with a start folder",
      WS,
      ["Nueva terminal", "Personalizar…", "Historial", "Modo concentración", "Mostrar en la carpeta", "Eliminar sesión…"],
    ],
    ["a current workspace without a start folder", OTHER, ["Nueva terminal", "Personalizar…", "Historial", "Modo concentración", "Eliminar sesión…"]],
    [
      "a plain folder",
      PLAIN,
      ["Nueva terminal", "Personalizar…", "Historial", "Modo concentración", "Mostrar en la carpeta", "Reubicar…", "Eliminar sesión…"],
    ],
  ])("%s", async (_, folder, items) => {
    await mount(folder);
    expect(await openMenu()).toEqual(items);
    // Each item is drawn with its icon, none with a text glyph or none at all.
    const unmarked = [...document.querySelectorAll('[role="menu"] button')].filter((b) => !b.querySelector("svg")).map((b) => b.textContent);
    expect(unmarked).toEqual([]);
    expect(document.querySelector('[role="menu"]')!.getAttribute("aria-label")).toBe(
      `Opciones de ${folder === OTHER ? "Otra" : folder === WS ? "web" : "viejo"}`,
    );
  });

  it("offers Abrir al lado for a session not shown, Cerrar el panel for one of two panes", async () => {
    await mount(WS);
    act(() => render(<SessionMenuButton folder={OTHER} />, root));
    expect(await openMenu()).toContain("Abrir al lado");
    await click(button("Abrir al lado"));
    expect(getState().panes).toEqual([WS, OTHER]);
    expect(await openMenu()).toContain("Cerrar el panel");
    await click(button("Cerrar el panel"));
    expect(getState().panes).toEqual([WS]);
  });

  it("Reubicar… sends the chosen folder and takes the list from the answer; a refusal is a notice", async () => {
    const picks = ["/srv/nuevo", "/srv/otro"];
    core.on("plugin:dialog|open", () => picks.shift());
    let refuse = false;
    core.on("relocate_folder", (a) => {
      if (refuse) throw "Esa carpeta ya está en la lista.";
      return { folder: a.to, folders: [WS, OTHER, a.to] };
    });
    await mount(PLAIN, { folderMeta: { [PLAIN]: { alias: "Archivo", color: "teal" } } });
    await openMenu();
    await click(button("Reubicar…"));
    expect(core.callsOf("relocate_folder").map((c) => c.args)).toEqual([{ folder: PLAIN, to: "/srv/nuevo" }]);
    expect([getState().folder, getState().folders]).toEqual(["/srv/nuevo", [WS, OTHER, "/srv/nuevo"]]);
    // The session keeps its name and colour under its new place, as the core keeps them.
    expect(getState().folderMeta).toEqual({ "/srv/nuevo": { alias: "Archivo", color: "teal" } });
    refuse = true;
    act(() => render(<SessionMenuButton folder="/srv/nuevo" />, root));
    await openMenu();
    await click(button("Reubicar…"));
    expect(notices).toEqual([{ tone: "error", text: "Esa carpeta ya está en la lista." }]);
    expect(getState().folders).toEqual([WS, OTHER, "/srv/nuevo"]);
  });

  it("Modo concentración opens the session first, Historial names its focused terminal", async () => {
    await mount(WS, { sessions: [session({ id: "t1", folder: OTHER })] });
    act(() => render(<SessionMenuButton folder={OTHER} />, root));
    await openMenu();
    await click(button("Historial"));
    expect(getState().workDialog).toEqual({ kind: "history", folder: OTHER, terminal: "t1" });
    act(() => setState({ workDialog: null }));
    await openMenu();
    await click(button("Modo concentración"));
    expect([getState().folder, getState().zen]).toEqual([OTHER, true]);
  });
});

describe("the session editor", () => {
  async function openEditor(folder = WS, over: Partial<AppStateSnapshot> = {}) {
    await mount(folder, over);
    await click(root.querySelector(".session-chip"));
    // Open once the dialog has taken the focus.
    await vi.waitFor(() => expect(dialog()?.contains(document.activeElement)).toBe(true), { timeout: 60_000, interval: 10 });
    expect(dialog()!.getAttribute("aria-label")).toBe("Personalizar sesión");
  }

  it("opens on the default name, selected, and saving it unchanged stores no alias", async () => {
    await openEditor();
    expect(root.querySelector<HTMLButtonElement>(".session-chip")!.title).toBe("Personalizar · /home/ana/web");
    const input = nameField();
    expect([input.value, input.placeholder, document.activeElement === input]).toEqual(["web", "web", true]);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3]);
    expect(dialog()!.textContent).toContain("Las terminales nuevas empiezan aquí.");
    await click(button("Guardar"));
    expect(core.callsOf("set_folder_meta").map((c) => c.args)).toEqual([
      { folder: WS, meta: { alias: null, color: null, dir: "/home/ana/web" } },
    ]);
    expect(dialog()).toBeNull();
  });

  it("a name, a colour and an icon are saved with Enter; the terminal icon stores none", async () => {
    await openEditor();
    await type(nameField(), "  Tienda online con un nombre larguísimo que no cabe  ");
    expect(nameField().value).toBe("  Tienda online con un nombre larguísimo");
    await click(button("Verde"));
    await click(button("Rápido"));
    await click(button("Terminal"));
    await act(async () => {
      nameField().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      await settle();
    });
    expect(core.callsOf("set_folder_meta")[0].args.meta).toEqual({
      alias: "Tienda online con un nombre larguísimo",
      color: "green",
      dir: "/home/ana/web",
    });
    expect(getState().folderMeta[WS].alias).toBe("Tienda online con un nombre larguísimo");
  });

  it("picking the theme the settings use stores none; another one is stored", async () => {
    await openEditor(WS, { sessionLook: { theme: "nord" } });
    await click(button("Tema"));
    const grid = dialog()!.querySelector('[role="radiogroup"][aria-label="Tema de la sesión"]')!;
    const checked = () => grid.querySelector('[aria-checked="true"] .tg-name')?.textContent;
    expect(checked()).toBe("Nord");
    expect(button("Por defecto")).toBeUndefined();
    const theme = (name: string) => [...grid.querySelectorAll("button")].find((b) => b.querySelector(".tg-name")?.textContent === name);
    await click(theme("Dracula"));
    expect(checked()).toBe("Dracula");
    expect(button("Por defecto")!.title).toBe("El tema elegido en Ajustes");
    await click(theme("Nord"));
    expect(button("Por defecto")).toBeUndefined();
    await click(button("Guardar"));
    expect(core.callsOf("set_folder_meta")[0].args.meta).toEqual({ alias: null, color: null, dir: "/home/ana/web" });
  });

  it("the colours and the themes are radio groups the arrow keys move through", async () => {
    await openEditor();
    const group = (label: string) => dialog()!.querySelector(`[role="radiogroup"][aria-label="${label}"]`)!;
    const arrow = async (el: Element, k: string) =>
      act(async () => {
        el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
        await settle();
      });
    const stops = (g: Element) => [...g.querySelectorAll<HTMLElement>('[role="radio"]')].filter((r) => r.tabIndex === 0);
    const colors = group("Color");
    expect(stops(colors).map((r) => r.getAttribute("aria-label"))).toEqual(["Sin color"]);
    await arrow(stops(colors)[0], "ArrowRight");
    const chosen = colors.querySelector('[aria-checked="true"]')!;
    expect(chosen.getAttribute("aria-label")).toBe("Azul");
    expect(document.activeElement).toBe(chosen);
    // Back past the first wraps to the last.
    await arrow(chosen, "ArrowLeft");
    await arrow(colors.querySelector('[aria-checked="true"]')!, "ArrowUp");
    expect(colors.querySelector('[aria-checked="true"]')!.getAttribute("aria-label")).toBe("Turquesa");

    await click(button("Tema"));
    const themes = group("Tema de la sesión");
    expect(stops(themes).map((r) => r.querySelector(".tg-name")?.textContent)).toEqual(["Tevask"]);
    await arrow(stops(themes)[0], "ArrowDown");
    const next = themes.querySelector<HTMLElement>('[aria-checked="true"]')!;
    expect(next.querySelector(".tg-name")!.textContent).not.toBe("Tevask");
    expect(document.activeElement).toBe(next);
    expect(stops(themes)).toEqual([next]);
  });

  it("a failed save keeps the sheet open with the sentence as a notice", async () => {
    core.on("set_folder_meta", () => {
      throw "El nombre es demasiado largo (máximo 40 caracteres).";
    });
    await openEditor();
    await click(button("Guardar"));
    expect(notices).toEqual([{ tone: "error", text: "El nombre es demasiado largo (máximo 40 caracteres)." }]);
    expect(dialog()).not.toBeNull();
    expect(button("Guardar")!.disabled).toBe(false);
  });

  it("a workspace's folder comes from the picker; git and project kinds are shown as detected", async () => {
    core.on("plugin:dialog|open", () => "/srv/api");
    await openEditor(WS);
    act(() =>
      setState({
        folderInfo: { "/srv/api": { canonicalPath: "/srv/api", exists: true, git: true, branch: "main", kinds: ["node"], changes: 0, ahead: 0, behind: 0 } },
      }),
    );
    await click(button("/home/ana/web"));
    expect(core.callsOf("plugin:dialog|open")[0].args).toEqual({
      options: { directory: true, multiple: false, title: "¿Desde qué carpeta parten sus terminales?", defaultPath: "/home/ana/web" },
    });
    expect(dialog()!.querySelector(".fe-detected")!.textContent).toBe("Detectado: Git (main) · node");
    await click(button("Guardar"));
    expect(core.callsOf("set_folder_meta")[0].args.meta).toEqual({ alias: null, color: null, dir: "/srv/api" });
  });

  it("Cancelar closes without saving", async () => {
    await openEditor(PLAIN);
    expect(dialog()!.textContent).toContain(PLAIN);
    await click(button("Cancelar"));
    expect(dialog()).toBeNull();
    expect(core.callsOf("set_folder_meta")).toHaveLength(0);
  });
});

describe("deleting a session", () => {
  it.each([
    ["idle terminals", null, "Se cerrarán sus terminales y se borrará su historial."],
    ["a busy terminal", "a1", "Se cerrarán sus terminales y lo que tienen en marcha y se borrará su historial."],
  ])("with %s asks first, Cancelar focused", async (_, busy, text) => {
    core.on("delete_workspace", () => ({ folder: OTHER, folders: [OTHER, PLAIN] }));
    await mount(WS, { sessions: [session({ id: "t1", folder: WS, busy })] });
    await openMenu();
    await click(button("Eliminar sesión…"));
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe("Cancelar"), { timeout: 60_000, interval: 10 });
    const d = dialog()!;
    expect([d.getAttribute("role"), d.getAttribute("aria-label"), d.querySelector("p")!.textContent]).toEqual(["alertdialog", "¿Eliminar «web»?", text]);
    expect(document.activeElement?.textContent).toBe("Cancelar");
    await click(button("Eliminar sesión", d));
    expect(core.callsOf("delete_workspace").map((c) => c.args)).toEqual([{ folder: WS }]);
    expect([dialog(), getState().folder, getState().folders]).toEqual([null, OTHER, [OTHER, PLAIN]]);
  });
});
