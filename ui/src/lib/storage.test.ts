import { afterEach, describe, expect, it, vi } from "vitest";
import { setCommandsOpen } from "../features/commands/actions";
import { setCursorStyle } from "../features/settings/actions";
import "../features/folders/state";
import { getState, initialState, loadSnapshot, resetStore, setState } from "./store";
import { notificationsOn, readToolIds } from "./storage";
import { emptySnapshot } from "./testing/fakeCore";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
  resetStore();
});

describe("local storage", () => {
  it.each([
    { key: "tevask-cursor", value: "bar", field: "cursorStyle", want: "bar" },
    { key: "tevask-cursor", value: "beam", field: "cursorStyle", want: "block" },
    { key: "tevask-cursor-blink", value: "off", field: "cursorBlink", want: false },
    { key: "tevask-cursor-blink", value: "no", field: "cursorBlink", want: true },
    { key: "tevask-notify-after", value: "300", field: "notifyAfter", want: 300 },
    { key: "tevask-notify-after", value: "5", field: "notifyAfter", want: 10 },
    { key: "tevask-commands-open", value: "false", field: "commandsOpen", want: false },
    { key: "tevask-commands-open", value: "\"no\"", field: "commandsOpen", want: true },
    { key: "tevask-pairs", value: "{\"/a\":\"t1\"}", field: "pairTerm", want: { "/a": "t1" } },
    { key: "tevask-pairs", value: "[1,2]", field: "pairTerm", want: {} },
    { key: "tevask-focused", value: "{broken", field: "focusTerm", want: {} },
    { key: "tevask-folded", value: "{\"/a\":\"yes\"}", field: "folded", want: {} },
  ] as const)("$key = $value reads as $want", ({ key, value, field, want }) => {
    localStorage.setItem(key, value);
    expect(initialState()[field]).toEqual(want);
  });

  it("reads only known tool ids, and at most eight recent ones", () => {
    const known = new Set(["a", "b", "c", "d", "e", "f", "g", "h", "i"]);
    localStorage.setItem("tevask-tools-favorites", JSON.stringify(["a", "gone", "b"]));
    localStorage.setItem("tevask-tools-recent", JSON.stringify([..."abcdefghi"]));
    expect(readToolIds("tevask-tools-favorites", known)).toEqual(["a", "b"]);
    expect(readToolIds("tevask-tools-recent", known)).toHaveLength(8);
  });

  it("keeps the page working when every storage access throws", () => {
    const boom = () => {
      throw new DOMException("denied", "SecurityError");
    };
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(boom);
    resetStore();
    expect(getState()).toMatchObject({ cursorStyle: "block", cursorBlink: true, notifyAfter: 10, commandsOpen: true, pairTerm: {} });
    expect(notificationsOn()).toBe(true);
    loadSnapshot(emptySnapshot({ folder: "/a", folders: ["/a", "/b"] }));
    setState({ panes: ["/a", "/b"], focusPane: 0, pairTerm: { "/a": "t" }, folded: { "/a": true } });
    setCursorStyle("bar");
    setCommandsOpen(false);
    expect(getState()).toMatchObject({ panes: ["/a", "/b"], cursorStyle: "bar", commandsOpen: false, folded: { "/a": true } });
  });
});
