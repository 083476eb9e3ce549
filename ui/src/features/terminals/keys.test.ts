import { describe, expect, it } from "vitest";
import { terminalKeyAction, type KeyLike } from "./keys";

function key(k: string, mods: Partial<KeyLike> = {}): KeyLike {
  return { type: "keydown", key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods };
}

describe("keys in the terminal screen", () => {
  it.each([
    ["Ctrl+C without a selection is an interrupt for the shell", key("c", { ctrlKey: true }), true, false, "terminal"],
    ["Ctrl+C with a selection copies", key("c", { ctrlKey: true }), true, true, "copy"],
    ["Ctrl+Shift+C copies even without a selection", key("C", { ctrlKey: true, shiftKey: true }), true, false, "copy"],
    ["Ctrl+Alt+C is no copy", key("c", { ctrlKey: true, altKey: true }), true, true, "terminal"],
    ["Ctrl+Shift+V pastes through the widget", key("V", { ctrlKey: true, shiftKey: true }), true, false, "paste"],
    ["Cmd+Shift+V pastes too", key("v", { metaKey: true, shiftKey: true }), true, false, "paste"],
    ["Ctrl+Shift+V does nothing while not typing", key("V", { ctrlKey: true, shiftKey: true }), false, false, "ignore"],
    ["Ctrl+Shift+Escape goes to the composer", key("Escape", { ctrlKey: true, shiftKey: true }), true, false, "focusComposer"],
    ["a letter goes to the terminal while typing", key("a"), true, false, "terminal"],
    ["a letter moves to the composer while not typing", key("a"), false, false, "toComposer"],
    ["an emoji counts as one printable key", key("😀"), false, false, "toComposer"],
    ["Enter moves to the composer while not typing", key("Enter"), false, false, "toComposer"],
    ["Ctrl+V moves to the composer while not typing", key("v", { ctrlKey: true }), false, false, "toComposer"],
    ["an arrow is ignored while not typing", key("ArrowUp"), false, false, "ignore"],
    ["Ctrl+A is ignored while not typing", key("a", { ctrlKey: true }), false, false, "ignore"],
  ] as const)("%s", (_, e, typing, selection, action) => {
    expect(terminalKeyAction(e, typing, selection)).toBe(action);
  });

  it("key-up events reach the widget only while typing", () => {
    expect(terminalKeyAction({ ...key("a"), type: "keyup" }, true, false)).toBe("terminal");
    expect(terminalKeyAction({ ...key("a"), type: "keyup" }, false, false)).toBe("ignore");
  });
});
