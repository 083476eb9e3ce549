// The window's keyboard shortcuts. Pure over the store's state and the actions, so the gating
// rules can be checked without a window.
export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

export interface ShortcutState {
  platform: string;
  folder: string | null;
  folders: readonly string[];
  workDialog: unknown;
  settingsOpen: boolean;
  commandEditor: unknown;
  folderEditor: unknown;
  paramsFor: unknown;
  deleteAsk: unknown;
  paletteOpen: boolean;
  searchOpen: boolean;
  sidebarOpen: boolean;
  zen: boolean;
}

export interface ShortcutDeps {
  setState: (change: Record<string, unknown>) => void;
  focusedTerminalId: (folder: string) => string | null;
  newTerminal: () => void;
  splitTerminal: () => void;
  cycleTerminal: () => void;
  toggleSplit: () => void;
  openSettings: () => void;
  switchFolder: (folder: string) => void;
}

// A terminal that has the keys while its program reads them keeps every key to itself.
function typingInTerminal(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === "function" && !!el.closest('[data-typing="true"]');
}

export function modPressed(e: KeyLike, platform: string): boolean {
  return platform === "macos" ? e.metaKey : e.ctrlKey;
}

// Runs the shortcut the key stands for; true when it was one (the caller then stops the
// browser's own handling).
export function handleGlobalKey(e: KeyLike, s: ShortcutState, d: ShortcutDeps): boolean {
  if (s.workDialog || s.settingsOpen || s.commandEditor || s.folderEditor || s.paramsFor || s.deleteAsk) return false;
  if (typingInTerminal(e.target)) return false;
  if (!modPressed(e, s.platform) || e.altKey) return false;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;

  if (e.shiftKey && key === "f") {
    d.setState({ searchOpen: !s.searchOpen, paletteOpen: false });
    return true;
  }
  if (s.searchOpen) return false;
  if (e.shiftKey && key === "z") {
    if (s.paletteOpen) return false;
    d.setState({ zen: !s.zen });
    return true;
  }
  if (e.shiftKey) return false;
  if (s.paletteOpen) {
    if (key !== "k") return false;
    d.setState({ paletteOpen: false });
    return true;
  }

  switch (key) {
    case "k":
      d.setState({ paletteOpen: true });
      return true;
    case "f":
      if (!s.folder) return false;
      d.setState({ workDialog: { kind: "history", folder: s.folder, terminal: d.focusedTerminalId(s.folder) } });
      return true;
    case "b":
      d.setState({ sidebarOpen: !s.sidebarOpen });
      return true;
    case "t":
      d.newTerminal();
      return true;
    case "d":
      d.splitTerminal();
      return true;
    case "Tab":
      d.cycleTerminal();
      return true;
    case ",":
      d.openSettings();
      return true;
  }
  if (key === "\\" || e.code === "Backslash") {
    d.toggleSplit();
    return true;
  }
  if (/^[1-9]$/.test(key)) {
    const folder = s.folders[Number(key) - 1];
    if (folder === undefined) return false;
    d.switchFolder(folder);
    return true;
  }
  return false;
}

export function modLabel(platform: string, key: string): string {
  return platform === "macos" ? `⌘${key}` : `Ctrl+${key}`;
}
