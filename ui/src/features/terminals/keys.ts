// What a key pressed inside the terminal screen does. "Mod" is Ctrl or Cmd without Alt.

export type TermKeyAction = "copy" | "paste" | "toComposer" | "focusComposer" | "terminal" | "ignore";

export interface KeyLike {
  type: string;
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function terminalKeyAction(e: KeyLike, typing: boolean, hasSelection: boolean): TermKeyAction {
  if (e.type !== "keydown") return typing ? "terminal" : "ignore";
  const mod = (e.ctrlKey || e.metaKey) && !e.altKey;
  const key = [...e.key].length === 1 ? e.key.toLowerCase() : e.key;
  if (mod && key === "c" && (e.shiftKey || hasSelection)) return "copy";
  if (mod && e.shiftKey && key === "v") return typing ? "paste" : "ignore";
  if (mod && e.shiftKey && key === "Escape") return "focusComposer";
  if (typing) return "terminal";
  const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
  if (plain && ([...e.key].length === 1 || e.key === "Enter" || e.key === "Backspace")) return "toComposer";
  if (mod && key === "v" && !e.shiftKey) return "toComposer";
  return "ignore";
}
