// Every key the page keeps in the web view's local storage. Storage may be missing, full or
// throw on access (a locked profile, a disabled store): every read falls back to the default and
// every write is dropped, so a broken store never stops the page.

export const STORAGE_KEYS = {
  theme: "tevask-theme",
  uiFont: "tevask-ui-font",
  cursor: "tevask-cursor",
  cursorBlink: "tevask-cursor-blink",
  notify: "tevask-notify",
  notifyAfter: "tevask-notify-after",
  composerMode: "tevask-composer-mode",
  split: "tevask-split",
  pairs: "tevask-pairs",
  focused: "tevask-focused",
  folded: "tevask-folded",
  commandsOpen: "tevask-commands-open",
  toolsFavorites: "tevask-tools-favorites",
  toolsRecent: "tevask-tools-recent",
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

function store(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function readText(key: StorageKey): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: StorageKey, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    // A full or locked store keeps the old value; the page goes on with the new one in memory.
  }
}

export function removeKey(key: StorageKey): void {
  try {
    store()?.removeItem(key);
  } catch {
    // As for writes.
  }
}

// The stored JSON when it parses and `accept` takes it, else the fallback.
export function readJson<T>(key: StorageKey, fallback: T, accept: (v: unknown) => v is T): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

export function writeJson(key: StorageKey, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeText(key, text);
}

export function isStringMap(v: unknown): v is Record<string, string> {
  return isPlainObject(v) && Object.values(v).every((x) => typeof x === "string");
}

export function isBoolMap(v: unknown): v is Record<string, boolean> {
  return isPlainObject(v) && Object.values(v).every((x) => typeof x === "boolean");
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export type CursorStyle = "block" | "bar" | "underline";
export type NotifyAfter = 10 | 60 | 300;
export type ComposerMode = "ai" | "cmd";

export type AppTheme = "light" | "dark" | "system";
export type UiFont = "system" | "rounded" | "serif" | "mono";

export function readAppTheme(): AppTheme {
  const v = readText(STORAGE_KEYS.theme);
  return v === "light" || v === "dark" ? v : "system";
}

export function readUiFont(): UiFont {
  const v = readText(STORAGE_KEYS.uiFont);
  return v === "rounded" || v === "serif" || v === "mono" ? v : "system";
}

export function readCursorStyle(): CursorStyle {
  const v = readText(STORAGE_KEYS.cursor);
  return v === "bar" || v === "underline" || v === "block" ? v : "block";
}

export function readCursorBlink(): boolean {
  return readText(STORAGE_KEYS.cursorBlink) !== "off";
}

export function readNotifyAfter(): NotifyAfter {
  const v = readText(STORAGE_KEYS.notifyAfter);
  return v === "60" ? 60 : v === "300" ? 300 : 10;
}

export function readComposerMode(): ComposerMode {
  return readText(STORAGE_KEYS.composerMode) === "cmd" ? "cmd" : "ai";
}

export function writeComposerMode(mode: ComposerMode): void {
  writeText(STORAGE_KEYS.composerMode, mode);
}

export function readCommandsOpen(): boolean {
  return readJson(STORAGE_KEYS.commandsOpen, true, (v): v is boolean => typeof v === "boolean");
}

export function notificationsOn(): boolean {
  return readText(STORAGE_KEYS.notify) !== "off";
}

export function setNotificationsOn(on: boolean): void {
  writeText(STORAGE_KEYS.notify, on ? "on" : "off");
}

// Tool ids are checked against the caller's list, so ids of tools that left the page vanish.
export function readToolIds(key: "tevask-tools-favorites" | "tevask-tools-recent", known: ReadonlySet<string>): string[] {
  const ids = readJson(key, [] as string[], (v): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string"));
  const out = ids.filter((id) => known.has(id));
  return key === STORAGE_KEYS.toolsRecent ? out.slice(0, 8) : out;
}

export function writeToolIds(key: "tevask-tools-favorites" | "tevask-tools-recent", ids: string[]): void {
  writeJson(key, key === STORAGE_KEYS.toolsRecent ? ids.slice(0, 8) : ids);
}
