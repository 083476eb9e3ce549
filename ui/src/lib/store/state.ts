// The page's one store: a copy of the core's state that the snapshot fills once and the events
// keep current. Every change replaces the state record, so views that select a record by
// identity re-render exactly when that record changed.
//
// The record holds the core's data and the requests one feature makes of another (open a
// dialog, focus the composer, reveal a card). A feature's own page state is a slice: the feature
// declares its fields on `PageState` and registers their first values with `defineSlice` (see
// slices.ts); the record stays one plain object, so selectors read slice fields like any other.

import { useEffect, useReducer, useRef } from "preact/hooks";
import { setPathPlatform } from "../paths";
import {
  isStringMap,
  readCursorBlink,
  readCursorStyle,
  readJson,
  readNotifyAfter,
  STORAGE_KEYS,
  writeJson,
  type CursorStyle,
  type NotifyAfter,
} from "../storage";
import type {
  Activity,
  AiAutonomy,
  AiReadAccess,
  AutostartCommand,
  CatalogEntry,
  FolderInfo,
  FolderMeta,
  Options,
  Platform,
  ProviderDescriptor,
  ProviderId,
  SavedCommand,
  SavedSession,
  Session,
  SessionLook,
  ShellOption,
  TrustedScript,
} from "../types";
import type { LiveOutput } from "./live-output";
import { normalisePanes, saveSplit, sameList } from "./panes";
import { onSliceDefined, sliceChanged, sliceInitials } from "./slices";

export interface Notice {
  tone: "error" | "info";
  text: string;
}

// A search hit the run history opens on: the run, the query to highlight and the saved line.
export interface HistoryHit {
  id: string;
  run: number;
  query: string;
  line: number | null;
  snippet: string;
}

export type WorkDialog =
  | { kind: "processes" }
  | { kind: "history"; folder: string; terminal: string | null; hit?: HistoryHit }
  // An AI activity's words in full.
  | { kind: "activity"; id: string };

export interface ComposerAttach {
  id: string;
  run: number;
  label: string;
}

export interface Draft {
  text: string;
  start: number;
  end: number;
}

// The core's data and the cross-feature requests.
export interface CoreState {
  ready: boolean;
  loadError: string | null;
  onboardingDone: boolean;
  platform: Platform;
  shell: string;
  shellChoice: string | null;
  shells: ShellOption[];
  folder: string | null;
  folders: string[];
  folderMeta: Record<string, FolderMeta>;
  folderInfo: Record<string, FolderInfo>;
  panes: string[];
  focusPane: number;
  splitRatio: number;
  splitDrop: boolean;
  dropOnSidebar: boolean;
  sidebarOpen: boolean;
  zen: boolean;
  // Requests one feature makes of another: the dialog or view they open is named by the field.
  workDialog: WorkDialog | null;
  settingsOpen: boolean;
  settingsFocus: string | null;
  commandEditor: { id: string | null; draft?: { title: string; command: string } } | null;
  paramsFor: string | null;
  // A run's whole kept output shown in the page, when the desktop could not open it.
  outputSheet: { command: string; text: string; truncated: boolean; note: string | null } | null;
  reveal: { id: string; tick: number } | null;
  pathRequest: string | null;
  providers: ProviderDescriptor[];
  activeProvider: ProviderId | null;
  agent?: Options;
  catalog: CatalogEntry[];
  activities: Record<string, Activity>;
  order: string[];
  outputs: Record<string, LiveOutput>;
  sessions: Record<string, Session>;
  unopened: Record<string, SavedSession[]>;
  sleeping: Record<string, SavedSession[]>;
  favorites: string[];
  recentDirs: string[];
  previousDirs: Record<string, string>;
  focusTerm: Record<string, string>;
  pairTerm: Record<string, string>;
  stripSeen: Record<string, string>;
  commands: SavedCommand[];
  trustedScripts: TrustedScript[];
  shareCommandNames: boolean;
  shareProjectContext: boolean;
  aiReadAccess: AiReadAccess;
  aiAutonomy: AiAutonomy;
  autostart: AutostartCommand[];
  sessionLook: SessionLook;
  restoreTerminals: boolean;
  cursorStyle: CursorStyle;
  cursorBlink: boolean;
  notifyAfter: NotifyAfter;
  composerAttach: ComposerAttach | null;
  composerFocusTick: number;
  composerFocusKeepsTools: boolean;
  composerDraft: { text: string; mode: "ai" | "cmd" } | null;
  composerInsert: { text: string; tick: number } | null;
  drafts: Record<string, Draft>;
}

// The whole record: features add their slices' fields to it (slices.ts).
export interface PageState extends CoreState {}

function coreInitialState(): CoreState {
  return {
    ready: false,
    loadError: null,
    onboardingDone: false,
    // This build runs on Linux only; the snapshot's own value replaces it.
    platform: "linux",
    shell: "",
    shellChoice: null,
    shells: [],
    folder: null,
    folders: [],
    folderMeta: {},
    folderInfo: {},
    panes: [],
    focusPane: 0,
    splitRatio: 0.5,
    splitDrop: false,
    dropOnSidebar: false,
    sidebarOpen: true,
    zen: false,
    workDialog: null,
    settingsOpen: false,
    settingsFocus: null,
    commandEditor: null,
    paramsFor: null,
    outputSheet: null,
    reveal: null,
    pathRequest: null,
    providers: [],
    activeProvider: null,
    catalog: [],
    activities: {},
    order: [],
    outputs: {},
    sessions: {},
    unopened: {},
    sleeping: {},
    favorites: [],
    recentDirs: [],
    previousDirs: {},
    focusTerm: readJson(STORAGE_KEYS.focused, {}, isStringMap),
    pairTerm: readJson(STORAGE_KEYS.pairs, {}, isStringMap),
    stripSeen: {},
    commands: [],
    trustedScripts: [],
    shareCommandNames: true,
    shareProjectContext: true,
    aiReadAccess: "allow",
    aiAutonomy: "delicate",
    autostart: [],
    sessionLook: {},
    restoreTerminals: true,
    cursorStyle: readCursorStyle(),
    cursorBlink: readCursorBlink(),
    notifyAfter: readNotifyAfter(),
    composerAttach: null,
    composerFocusTick: 0,
    composerFocusKeepsTools: false,
    composerDraft: null,
    composerInsert: null,
    drafts: {},
  };
}

export function initialState(): PageState {
  return { ...coreInitialState(), ...sliceInitials() } as PageState;
}

export type Listener = () => void;
export type Change = Partial<PageState> | ((state: PageState) => Partial<PageState>);

export interface PageStore {
  state: PageState;
  listeners: Set<Listener>;
  runFinished: (activity: Activity, run: number) => void;
  notice: (notice: Notice) => void;
  prevFolder: string | null;
}

export const pageStore: PageStore = {
  state: initialState(),
  listeners: new Set(),
  runFinished: () => {},
  notice: () => {},
  prevFolder: null,
};

// A slice whose module loads after the store adds its first values to the live state.
onSliceDefined((initial) => {
  pageStore.state = { ...initial, ...pageStore.state } as PageState;
});

export function getState(): PageState {
  return pageStore.state;
}

export function subscribe(listener: Listener): () => void {
  pageStore.listeners.add(listener);
  return () => {
    pageStore.listeners.delete(listener);
  };
}

export function setState(change: Change): void {
  const prev = pageStore.state;
  let part = typeof change === "function" ? change(prev) : change;
  if ("folder" in part && part.folder !== prev.folder) {
    part = { composerAttach: null, composerDraft: null, composerInsert: null, ...part };
  }
  let next: PageState = { ...prev, ...part };
  const layout = "folder" in part || "folders" in part || "panes" in part || "focusPane" in part;
  if (layout) {
    const n = normalisePanes(next);
    if (!sameList(n.panes, next.panes) || n.focusPane !== next.focusPane) next = { ...next, ...n };
  }
  if (layout || "splitRatio" in part) saveSplit(next);
  if ("pairTerm" in part) writeJson(STORAGE_KEYS.pairs, next.pairTerm);
  if ("focusTerm" in part) writeJson(STORAGE_KEYS.focused, next.focusTerm);
  sliceChanged(part, next);
  pageStore.state = next;
  for (const l of [...pageStore.listeners]) l();
}

// The views' hook: renders again only when the selected value changes by identity.
export function useStore<T>(selector: (state: PageState) => T): T {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const value = selector(pageStore.state);
  const latest = useRef({ selector, value });
  latest.current = { selector, value };
  useEffect(() => {
    const check = () => {
      const { selector: sel, value: last } = latest.current;
      if (!Object.is(sel(pageStore.state), last)) bump(0);
    };
    const off = subscribe(check);
    // A change between render and subscription would otherwise be missed.
    check();
    return off;
  }, []);
  return value;
}

// For tests and a page reload: back to the state of a fresh page.
export function resetStore(): void {
  pageStore.state = initialState();
  setPathPlatform(pageStore.state.platform);
  pageStore.prevFolder = null;
  pageStore.runFinished = () => {};
  pageStore.notice = () => {};
}
