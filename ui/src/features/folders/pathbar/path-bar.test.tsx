import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { dropPaths, PATH_REFUSED } from "../actions";
import { getState, loadSnapshot, type Notice } from "../../../lib/store";
import { emptySnapshot, FakeCore, settle, type Deferred } from "../../../lib/testing/fakeCore";
import { session } from "../../../lib/testing/fixtures";
import { moveTerminal, PathBar } from "./path-bar";
import { DirectoryPicker } from "./picker";
import { clearPage, freshPage, show } from "../../../lib/testing/page";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1" })] }));
});
afterEach(() => {
  clearPage(root, core);
});

describe("values put into the terminal's command line", () => {
  it.each([
    ["a line feed", "/tmp/a\nrm -rf ~"],
    ["an escape", "/tmp/\x1b[2J"],
    ["a direction control", "/tmp/\u202eexe.txt"],
    ["a paragraph separator", "/tmp/a\u2029b"],
  ])("a folder with %s is refused before the core is asked", async (_, folder) => {
    expect(await moveTerminal("t1", folder)).toBe(false);
    expect(core.callsOf("cd_terminal")).toEqual([]);
    expect(notices).toEqual([{ tone: "info", text: PATH_REFUSED }]);
  });

  it("a plain folder goes to the core", async () => {
    core.on("cd_terminal", () => null);
    expect(await moveTerminal("t1", "/srv/my data")).toBe(true);
    expect(core.callsOf("cd_terminal").map((c) => c.args)).toEqual([{ id: "t1", dir: "/srv/my data" }]);
  });

  it("dropped paths are quoted for the focused terminal's own shell", async () => {
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], shell: "bash", sessions: [session({ id: "t1", shell: "pwsh" })] }));
    await dropPaths(["/tmp/it's"], false);
    expect(getState().composerInsert?.text).toBe("'/tmp/it''s'");
  });
});

describe("directory picker", () => {
  // The dialog floats in the page, outside the component's own root.
  it("drops a listing that answers after the person browsed on, and reads a failure", async () => {
    const lists: Deferred[] = core.hold("list_dir");
    await show(<DirectoryPicker cwd={WEB} anchor={null} onClose={() => {}} onChoose={() => {}} />, root);
    expect(document.body.textContent).toContain("Buscando…");
    const input = document.body.querySelector<HTMLInputElement>('input[aria-label="Ir a una carpeta"]')!;
    act(() => {
      input.value = "/srv/";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle();
    // The first listing arrives late, for a folder no longer asked for.
    lists[0].resolve({ path: WEB, parent: null, entries: [{ name: "old", path: `${WEB}/old`, git: false, kinds: [], hidden: false }] });
    await settle();
    expect(document.body.textContent).not.toContain("old");
    lists[1].reject("No existe.");
    await settle();
    expect(document.body.textContent).toContain("Ir a");
    const open = [...document.body.querySelectorAll("button")].find((b) => b.textContent === "Abrir aquí")!;
    expect(open.disabled).toBe(true);
  });

  it("Backspace in an empty search goes up one level, and does nothing at the root", async () => {
    core.on("list_dir", (a) => ({ path: a.path, parent: null, entries: [] }));
    await show(<DirectoryPicker cwd="/home" anchor={null} onClose={() => {}} onChoose={() => {}} />, root);
    const input = document.body.querySelector<HTMLInputElement>('input[aria-label="Ir a una carpeta"]')!;
    const back = () =>
      act(() => {
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Backspace", bubbles: true, cancelable: true }));
      });
    back();
    await settle();
    back();
    await settle();
    expect(core.callsOf("list_dir").map((c) => c.args.path)).toEqual(["/home", "/"]);
  });

  it("the path bar moves the terminal to the chosen folder and gives the composer the focus", async () => {
    core.on("list_dir", (a) => ({ path: a.path, parent: null, entries: [] })).on("cd_terminal", () => null);
    act(() => render(<PathBar terminal="t1" cwd={WEB} folder={WEB} />, root));
    act(() => root.querySelector<HTMLButtonElement>('[aria-label="Ir a /home"]')!.click());
    await settle();
    expect(core.callsOf("cd_terminal").map((c) => c.args)).toEqual([{ id: "t1", dir: "/home" }]);
    expect(getState().composerFocusTick).toBe(1);
    expect(getState().composerFocusKeepsTools).toBe(true);
  });

  it("names from outside read as text with their direction controls marked, beside drawn icons", async () => {
    const odd = "/home/ana/notas\u202Etxt";
    core.on("list_dir", (a) => ({ path: a.path, parent: null, entries: a.path === WEB ? [{ name: "notas\u202Etxt", path: odd, hidden: false, git: false, kinds: [] }] : [] }));
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1" })], favorites: ["/srv"], recentDirs: ["/tmp"] }));
    act(() => render(<PathBar terminal="t1" cwd={odd} folder={WEB} />, root));
    const bar = root.querySelector<HTMLElement>(".pathbar")!;
    expect(bar.querySelector(".pathbar__trigger")!.textContent).toBe("notas<U+202E>txt");
    expect(bar.querySelector(".pathbar__trigger")!.getAttribute("aria-label")).toBe("Cambiar directorio · /home/ana/notas<U+202E>txt");
    await show(<DirectoryPicker cwd={WEB} anchor={null} onClose={() => {}} onChoose={() => {}} />, root);
    const picker = document.body.querySelector<HTMLElement>(".picker")!;
    const names = [...picker.querySelectorAll(".picker__name")].map((n) => n.textContent);
    expect(names).toEqual(["srv", "tmp", "notas<U+202E>txt"]);
    // The page's own drawings, never a glyph a font may lack.
    for (const el of [bar, picker]) {
      expect(el.textContent).not.toMatch(/\p{Extended_Pictographic}/u);
      expect(el.querySelector("svg.icon")).not.toBeNull();
    }
    const drawn = [...picker.querySelectorAll(".picker__icon svg path")].map((p) => p.getAttribute("d"));
    expect(new Set(drawn.slice(0, 3)).size).toBeGreaterThan(2);
  });

  it("ties its list to the search field: the field names the lists and the highlighted row", async () => {
    core.on("list_dir", (a) => ({ path: a.path, parent: null, entries: ["a", "b"].map((n) => ({ name: n, path: `${WEB}/${n}`, hidden: false, git: false, kinds: [] })) }));
    await show(<DirectoryPicker cwd={WEB} anchor={null} onClose={() => {}} onChoose={() => {}} />, root);
    const input = document.body.querySelector<HTMLInputElement>('input[aria-label="Ir a una carpeta"]')!;
    const lists = (input.getAttribute("aria-controls") ?? "").split(" ").map((id) => document.getElementById(id));
    expect(lists.length).toBe(2);
    expect(lists.every((l) => l?.getAttribute("role") === "listbox")).toBe(true);
    const lit = () => document.getElementById(input.getAttribute("aria-activedescendant") ?? "");
    expect(lit()?.textContent).toContain("a");
    act(() => {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
    });
    await settle();
    expect(lit()?.getAttribute("aria-selected")).toBe("true");
    expect(lit()?.querySelector(".picker__name")?.textContent).toBe("b");
  });
});
