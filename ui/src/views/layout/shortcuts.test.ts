import { describe, expect, it } from "vitest";
import { handleGlobalKey, type KeyLike, type ShortcutState } from "./shortcuts";

const base: ShortcutState = {
  platform: "linux",
  folder: "/home/ana/web",
  folders: ["/home/ana/web", "/home/ana/api", "/srv/db", "ws-1"],
  workDialog: null,
  settingsOpen: false,
  commandEditor: null,
  folderEditor: null,
  paramsFor: null,
  deleteAsk: null,
  paletteOpen: false,
  searchOpen: false,
  sidebarOpen: true,
  zen: false,
};

function press(keys: string, state: Partial<ShortcutState> = {}, target: EventTarget | null = null) {
  const parts = keys.split("+");
  const key = parts.pop()!;
  const e: KeyLike = {
    key,
    code: key === "IntlBackslash" ? "Backslash" : undefined,
    ctrlKey: parts.includes("Ctrl"),
    metaKey: parts.includes("Meta"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
    target,
  };
  const calls: string[] = [];
  const handled = handleGlobalKey(e, { ...base, ...state }, {
    setState: (c) => calls.push(`set ${JSON.stringify(c)}`),
    focusedTerminalId: () => "t7",
    newTerminal: () => calls.push("newTerminal"),
    splitTerminal: () => calls.push("splitTerminal"),
    cycleTerminal: () => calls.push("cycleTerminal"),
    toggleSplit: () => calls.push("toggleSplit"),
    openSettings: () => calls.push("openSettings"),
    switchFolder: (f) => calls.push(`switchFolder ${f}`),
  });
  return { handled, calls };
}

describe("global shortcuts", () => {
  const cases: { name: string; keys: string; state?: Partial<ShortcutState>; calls: string[] }[] = [
    { name: "Ctrl+K opens the palette", keys: "Ctrl+k", calls: ['set {"paletteOpen":true}'] },
    { name: "Ctrl+K closes an open palette", keys: "Ctrl+k", state: { paletteOpen: true }, calls: ['set {"paletteOpen":false}'] },
    { name: "only Ctrl+K works while the palette is open", keys: "Ctrl+b", state: { paletteOpen: true }, calls: [] },
    { name: "Ctrl+B shows or hides the sidebar", keys: "Ctrl+b", state: { sidebarOpen: false }, calls: ['set {"sidebarOpen":true}'] },
    { name: "Ctrl+F opens the history of the folder's focused terminal", keys: "Ctrl+f", calls: ['set {"workDialog":{"kind":"history","folder":"/home/ana/web","terminal":"t7"}}'] },
    { name: "Ctrl+F without a folder is left alone", keys: "Ctrl+f", state: { folder: null }, calls: [] },
    { name: "Ctrl+Shift+F opens search and closes the palette", keys: "Ctrl+Shift+F", state: { paletteOpen: true }, calls: ['set {"searchOpen":true,"paletteOpen":false}'] },
    { name: "Ctrl+Shift+F closes an open search", keys: "Ctrl+Shift+F", state: { searchOpen: true }, calls: ['set {"searchOpen":false,"paletteOpen":false}'] },
    { name: "with search open, Ctrl+K does nothing", keys: "Ctrl+k", state: { searchOpen: true }, calls: [] },
    { name: "Ctrl+Shift+Z switches concentration mode", keys: "Ctrl+Shift+Z", calls: ['set {"zen":true}'] },
    { name: "Ctrl+Shift+Z waits for the palette to close", keys: "Ctrl+Shift+Z", state: { paletteOpen: true }, calls: [] },
    { name: "Ctrl+T opens a terminal", keys: "Ctrl+t", calls: ["newTerminal"] },
    { name: "Ctrl+D splits the terminal", keys: "Ctrl+d", calls: ["splitTerminal"] },
    { name: "Ctrl+Tab cycles terminals", keys: "Ctrl+Tab", calls: ["cycleTerminal"] },
    { name: "Ctrl+\\ toggles the split", keys: "Ctrl+\\", calls: ["toggleSplit"] },
    { name: "Ctrl and the physical Backslash key toggle the split", keys: "Ctrl+IntlBackslash", calls: ["toggleSplit"] },
    { name: "Ctrl+, opens the settings", keys: "Ctrl+,", calls: ["openSettings"] },
    { name: "Ctrl+2 switches to the second session", keys: "Ctrl+2", calls: ["switchFolder /home/ana/api"] },
    { name: "Ctrl+5 with four sessions is left to the browser", keys: "Ctrl+5", calls: [] },
    { name: "Alt spoils any shortcut", keys: "Ctrl+Alt+k", calls: [] },
    { name: "Shift spoils the plain ones", keys: "Ctrl+Shift+K", calls: [] },
    { name: "on Linux the Meta key is not Mod", keys: "Meta+k", calls: [] },
    { name: "on macOS Cmd is Mod", keys: "Meta+k", state: { platform: "macos" }, calls: ['set {"paletteOpen":true}'] },
    { name: "on macOS Ctrl is not Mod", keys: "Ctrl+k", state: { platform: "macos" }, calls: [] },
    { name: "a plain key is nobody's shortcut", keys: "k", calls: [] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const r = press(c.keys, c.state);
      expect(r.calls).toEqual(c.calls);
      expect(r.handled).toBe(c.calls.length > 0);
    });
  }

  const dialogs: Partial<ShortcutState>[] = [
    { settingsOpen: true },
    { workDialog: { kind: "processes" } },
    { commandEditor: { id: null } },
    { folderEditor: "/srv/db" },
    { paramsFor: "c1" },
    { deleteAsk: "ws-1" },
  ];
  for (const open of dialogs) {
    it(`nothing at all while ${Object.keys(open)[0]} is open, Ctrl+K and Ctrl+Shift+F included`, () => {
      for (const keys of ["Ctrl+k", "Ctrl+Shift+F", "Ctrl+b", "Ctrl+1", "Ctrl+Shift+Z"]) {
        expect(press(keys, open)).toEqual({ handled: false, calls: [] });
      }
    });
  }

  it("a terminal that is typing keeps every key", () => {
    const block = document.createElement("div");
    block.dataset.typing = "true";
    const inner = document.createElement("textarea");
    block.append(inner);
    expect(press("Ctrl+k", {}, inner)).toEqual({ handled: false, calls: [] });
    block.dataset.typing = "false";
    expect(press("Ctrl+k", {}, inner).handled).toBe(true);
  });
});
