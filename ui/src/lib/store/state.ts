// The page's one store: a copy of the core's state that the snapshot fills once and the events
// keep current. Every change replaces the state record, so views that select a record by
// identity re-render exactly when that record changed.

import { useEffect, useReducer, useRef } from "preact/hooks";
import { sameFolder, setPathPlatform } from "../paths";
import {
  isBoolMap,
  isPlainObject,
  isStringMap,
  readCommandsOpen,
  readCursorBlink,
  readCursorStyle,
  readJson,
  readNotifyAfter,
  removeKey,
  STORAGE_KEYS,
  writeJson,
  type CursorStyle,
  type NotifyAfter,
} from "../storage";
import type {
  Activity,
  AiAutonomy,
  AiReadAccess,
  AppStateSnapshot,
  AutostartCommand,
  CatalogEntry,
  EngineEvent,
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
  TermRun,
  TrustedScript,
} from "../types";

export const LIVE_OUTPUT_LIMIT = 524288;
export const FREE_MODEL = "gemini-3.5-flash-lite-gratis";

export interface LiveOutput {
  run: number;
  text: string;
  textBytes: number;
  pending: string;
  truncated: boolean;
  at: number;
}

export interface Notice {
  tone: "error" | "info";
  text: string;
}

export type WorkDialog = { kind: "processes" } | { kind: "history"; folder: string; terminal: string | null };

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

export interface PageState {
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
  folderEditor: string | null;
  panes: string[];
  focusPane: number;
  splitRatio: number;
  splitDrop: boolean;
  dropOnSidebar: boolean;
  sidebarOpen: boolean;
  zen: boolean;
  paletteOpen: boolean;
  searchOpen: boolean;
  searchSeed: string;
  workDialog: WorkDialog | null;
  settingsOpen: boolean;
  settingsFocus: string | null;
  commandEditor: { id: string | null; draft?: { title: string; command: string } } | null;
  paramsFor: string | null;
  deleteAsk: string | null;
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
  folded: Record<string, boolean>;
  commandsOpen: boolean;
  aiOpen: Record<string, boolean>;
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

export function initialState(): PageState {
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
    folderEditor: null,
    panes: [],
    focusPane: 0,
    splitRatio: 0.5,
    splitDrop: false,
    dropOnSidebar: false,
    sidebarOpen: true,
    zen: false,
    paletteOpen: false,
    searchOpen: false,
    searchSeed: "",
    workDialog: null,
    settingsOpen: false,
    settingsFocus: null,
    commandEditor: null,
    paramsFor: null,
    deleteAsk: null,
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
    folded: readJson(STORAGE_KEYS.folded, {}, isBoolMap),
    commandsOpen: readCommandsOpen(),
    aiOpen: {},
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

export function getState(): PageState {
  return pageStore.state;
}

export function subscribe(listener: Listener): () => void {
  pageStore.listeners.add(listener);
  return () => {
    pageStore.listeners.delete(listener);
  };
}

// Panes show at most two session keys; the current folder is always one of them.
function normalisePanes(s: PageState): Pick<PageState, "panes" | "focusPane"> {
  if (!s.folder) return { panes: [], focusPane: 0 };
  const current = s.folder;
  const kept: string[] = [];
  for (const p of s.panes) {
    const listed = s.folders.length === 0 || s.folders.some((f) => sameFolder(f, p)) || sameFolder(p, current);
    if (!listed || kept.some((k) => sameFolder(k, p))) continue;
    kept.push(p);
    if (kept.length === 2) break;
  }
  const at = kept.findIndex((p) => sameFolder(p, current));
  if (at >= 0) return { panes: kept, focusPane: at };
  if (kept.length === 0) return { panes: [current], focusPane: 0 };
  const focus = Math.min(s.focusPane, kept.length - 1);
  kept[focus] = current;
  return { panes: kept, focusPane: focus };
}

function sameList(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function saveSplit(s: PageState): void {
  if (s.panes.length === 2) writeJson(STORAGE_KEYS.split, { panes: s.panes, focus: s.focusPane, ratio: s.splitRatio });
  else removeKey(STORAGE_KEYS.split);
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
  if ("folded" in part) writeJson(STORAGE_KEYS.folded, next.folded);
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

// ---- live output ----

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Length(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 4;
      i += 1;
    } else n += 3;
  }
  return n;
}

// The last `keep` bytes of the text's UTF-8 form, starting at a whole character.
function utf8Tail(text: string, keep: number): string {
  const bytes = encoder.encode(text);
  let from = Math.max(0, bytes.length - keep);
  while (from < bytes.length && (bytes[from] & 0xc0) === 0x80) from += 1;
  return decoder.decode(bytes.subarray(from));
}

function lastChars(text: string, count: number): string {
  if (text.length <= count) return text;
  // Walked back from the end: splitting the whole text into characters cost a busy terminal's
  // output events tens of milliseconds each.
  let from = text.length;
  for (let n = 0; n < count && from > 0; n++) {
    from -= 1;
    if (from > 0 && (text.charCodeAt(from) & 0xfc00) === 0xdc00 && (text.charCodeAt(from - 1) & 0xfc00) === 0xd800) from -= 1;
  }
  return text.slice(from);
}

export function mergeLiveOutput(entry: LiveOutput | undefined, run: number, text: string, pending: string): LiveOutput {
  const prev = entry && entry.run === run ? entry : undefined;
  const pendingBytes = utf8Length(pending);
  const budget = Math.max(0, LIVE_OUTPUT_LIMIT - pendingBytes);
  let out = (prev?.text ?? "") + text;
  let outBytes = (prev?.textBytes ?? 0) + utf8Length(text);
  let truncated = prev?.truncated ?? false;
  if (outBytes > budget) {
    out = utf8Tail(lastChars(out, LIVE_OUTPUT_LIMIT), Math.floor(budget * 0.875));
    outBytes = utf8Length(out);
    truncated = true;
  }
  let pend = pending;
  if (pendingBytes > LIVE_OUTPUT_LIMIT) {
    pend = utf8Tail(pending, LIVE_OUTPUT_LIMIT);
    truncated = true;
  }
  return { run, text: out, textBytes: outBytes, pending: pend, truncated, at: Date.now() };
}

// ---- the snapshot ----

function list<T>(v: unknown, keep: (x: unknown) => boolean = isPlainObject): T[] {
  return Array.isArray(v) ? (v.filter(keep) as T[]) : [];
}

function map<T>(v: unknown): Record<string, T> {
  return isPlainObject(v) ? (v as Record<string, T>) : {};
}

function withId(x: unknown): boolean {
  return isPlainObject(x) && typeof x.id === "string" && x.id !== "";
}

function isString(x: unknown): boolean {
  return typeof x === "string";
}

function pick<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(v as T) ? (v as T) : fallback;
}

function bool(v: unknown, fallback: boolean): boolean {
  return typeof v === "boolean" ? v : fallback;
}

function text(v: unknown): string | null {
  return typeof v === "string" ? v : null;
}

// Only activities with an id and a run list are kept: every view indexes both.
function isActivity(x: unknown): boolean {
  return withId(x) && Array.isArray((x as { runs?: unknown }).runs);
}

function isSession(x: unknown): boolean {
  return withId(x) && typeof (x as { folder?: unknown }).folder === "string";
}

export function restoredSplit(
  folder: string | null,
  folders: string[],
): Pick<PageState, "panes" | "focusPane" | "splitRatio"> | null {
  if (!folder) return null;
  const v = readJson<unknown>(STORAGE_KEYS.split, null, (x): x is unknown => isPlainObject(x));
  if (!isPlainObject(v) || !Array.isArray(v.panes) || v.panes.length !== 2) return null;
  const [a, b] = v.panes;
  if (typeof a !== "string" || typeof b !== "string" || sameFolder(a, b)) return null;
  const listed = (p: string) => folders.some((f) => sameFolder(f, p));
  if (!listed(a) || !listed(b)) return null;
  const focus = sameFolder(a, folder) ? 0 : sameFolder(b, folder) ? 1 : -1;
  if (focus < 0) return null;
  const ratio = typeof v.ratio === "number" && Number.isFinite(v.ratio) ? Math.min(0.75, Math.max(0.25, v.ratio)) : 0.5;
  return { panes: [a, b], focusPane: focus, splitRatio: ratio };
}

export function firstConfigured(providers: ProviderDescriptor[]): ProviderId | null {
  return providers.find((p) => p.configured)?.id ?? null;
}

export function loadSnapshot(raw: AppStateSnapshot | unknown): void {
  const s = isPlainObject(raw) ? (raw as Record<string, unknown>) : {};
  const activityList = list<Activity>(s.activities, isActivity);
  const activities: Record<string, Activity> = {};
  const order: string[] = [];
  for (const a of activityList) {
    if (!(a.id in activities)) order.push(a.id);
    activities[a.id] = a;
  }
  const sessions: Record<string, Session> = {};
  for (const x of list<Session>(s.sessions, isSession)) sessions[x.id] = x;
  const unopened: Record<string, SavedSession[]> = {};
  const saved = list<SavedSession>(s.savedTerminals, isSession)
    .slice()
    .sort((a, b) => (Number(a.number) || 0) - (Number(b.number) || 0));
  for (const x of saved) (unopened[x.folder] ??= []).push(x);
  const providers = list<ProviderDescriptor>(s.providers, withId);
  const active = text(s.activeProvider);
  const activeProvider = providers.some((p) => p.id === active && p.configured)
    ? (active as ProviderId)
    : firstConfigured(providers);
  const folder = text(s.folder) || null;
  const folders = Array.isArray(s.folders) ? (s.folders.filter(isString) as string[]) : folder ? [folder] : [];
  const platform = text(s.platform) ?? pageStore.state.platform;
  setPathPlatform(platform);
  const look = isPlainObject(s.sessionLook) ? (s.sessionLook as SessionLook) : {};
  const part: Partial<PageState> = {
    ready: true,
    loadError: null,
    onboardingDone: bool(s.onboardingDone, false),
    platform,
    shell: text(s.shell) ?? "",
    shellChoice: text(s.shellChoice),
    shells: list<ShellOption>(s.shells, withId),
    folder,
    folders,
    providers,
    activeProvider,
    catalog: list<CatalogEntry>(s.catalog),
    agent: isPlainObject(s.agent) ? (s.agent as unknown as Options) : undefined,
    activities,
    order,
    outputs: {},
    sessions,
    unopened,
    commands: list<SavedCommand>(s.commands, withId),
    folderMeta: map<FolderMeta>(s.folderMeta),
    trustedScripts: list<TrustedScript>(s.trustedScripts),
    shareCommandNames: bool(s.shareCommandNames, true),
    shareProjectContext: bool(s.shareProjectContext, true),
    aiReadAccess: pick(s.aiReadAccess, ["ask", "allow", "never"] as const, "allow"),
    aiAutonomy: pick(s.aiAutonomy, ["ask", "delicate", "auto"] as const, "delicate"),
    autostart: list<AutostartCommand>(s.autostart),
    favorites: list<string>(s.favorites, isString),
    recentDirs: list<string>(s.recentDirs, isString),
    sessionLook: look,
    restoreTerminals: bool(s.restoreTerminals, true),
  };
  const split = restoredSplit(folder, folders);
  setState(split ? { ...part, ...split } : part);
}

export function setLoadError(message: string): void {
  setState({ ready: true, loadError: message });
}

// ---- events ----

// Copies for maps of thousands of ids: V8 keeps such objects in dictionary mode, where object
// spread is about three times slower than a plain loop (bench/page_store.bench.ts).
function put<T>(m: Record<string, T>, key: string, value: T): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k in m) out[k] = m[k];
  out[key] = value;
  return out;
}

function without<T>(m: Record<string, T>, key: string): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k in m) if (k !== key) out[k] = m[k];
  return out;
}

function finishedRuns(prev: Activity | undefined, next: Activity): number[] {
  if (!prev || !Array.isArray(prev.runs)) return [];
  const done: number[] = [];
  next.runs.forEach((r: TermRun, i) => {
    const before = prev.runs[i];
    if (before && before.running && !r.running && before.startedAt === r.startedAt) done.push(i);
  });
  return done;
}

const RECENT_DIRS_LIMIT = 15;

export function applyEvent(raw: EngineEvent | unknown): void {
  if (!isPlainObject(raw)) return;
  const ev = raw as EngineEvent;
  const s = pageStore.state;
  switch (ev.kind) {
    case "snapshot": {
      const a = ev.activity;
      if (!isActivity(a)) return;
      const prev = s.activities[a.id];
      const done = finishedRuns(prev, a);
      const live = s.outputs[a.id];
      const liveRun = live ? a.runs[live.run] : undefined;
      const outputs = liveRun && !liveRun.running ? without(s.outputs, a.id) : s.outputs;
      setState({
        activities: put(s.activities, a.id, a),
        order: prev ? s.order : [...s.order, a.id],
        outputs,
      });
      for (const run of done) {
        try {
          pageStore.runFinished(a, run);
        } catch {
          // A notification must not stop the store from taking later events.
        }
      }
      return;
    }
    case "removed": {
      if (typeof ev.id !== "string" || !(ev.id in s.activities)) return;
      setState({
        activities: without(s.activities, ev.id),
        outputs: without(s.outputs, ev.id),
        order: s.order.filter((id) => id !== ev.id),
      });
      return;
    }
    case "session": {
      const x = ev.session;
      if (!isSession(x)) return;
      const prev = s.sessions[x.id];
      const part: Partial<PageState> = { sessions: put(s.sessions, x.id, x) };
      const was = prev?.cwd;
      if (x.cwd && was && !sameFolder(x.cwd, was)) {
        part.recentDirs = [x.cwd, was, ...s.recentDirs.filter((d) => d !== x.cwd && d !== was)].slice(
          0,
          RECENT_DIRS_LIMIT,
        );
        part.previousDirs = { ...s.previousDirs, [x.id]: was };
      }
      setState(part);
      return;
    }
    case "sessionClosed": {
      const id = ev.id;
      if (typeof id !== "string" || !(id in s.sessions)) return;
      delete s.drafts[`${id}:cmd`];
      delete s.drafts[`${id}:ai`];
      delete s.drafts[`${id}:tools`];
      const focusTerm: Record<string, string> = {};
      const pairTerm: Record<string, string> = {};
      for (const [folder, t] of Object.entries(s.focusTerm)) {
        if (t !== id) focusTerm[folder] = t;
        else if (s.pairTerm[folder] && s.pairTerm[folder] !== id) focusTerm[folder] = s.pairTerm[folder];
      }
      for (const [folder, t] of Object.entries(s.pairTerm)) {
        if (t === id) continue;
        // The pair that took the closed terminal's focus is no longer a pair.
        if (s.focusTerm[folder] === id) continue;
        pairTerm[folder] = t;
      }
      setState({
        sessions: without(s.sessions, id),
        focusTerm,
        pairTerm,
        previousDirs: without(s.previousDirs, id),
      });
      return;
    }
    case "output": {
      const a = s.activities[ev.id];
      if (!a || typeof ev.run !== "number") return;
      const run = a.runs[ev.run];
      if (run && !run.running) return;
      setState({
        outputs: put(s.outputs, ev.id, mergeLiveOutput(s.outputs[ev.id], ev.run, String(ev.text ?? ""), String(ev.pending ?? ""))),
      });
      return;
    }
    default:
      return;
  }
}

// ---- providers ----

export function mergeProvider(descriptor: ProviderDescriptor): void {
  if (!withId(descriptor)) return;
  const s = pageStore.state;
  const replaced = s.providers.some((p) => p.id === descriptor.id);
  let providers = replaced
    ? s.providers.map((p) => (p.id === descriptor.id ? descriptor : p))
    : [...s.providers, descriptor];
  if (descriptor.configured && descriptor.id !== "local" && descriptor.model !== FREE_MODEL) {
    providers = providers.map((p) => {
      if (p.id === descriptor.id || p.model !== FREE_MODEL) return p;
      const models = (p.models ?? []).filter((m) => m.id !== FREE_MODEL);
      return { ...p, models, configured: false, model: models[0]?.id ?? "" };
    });
  }
  let activeProvider = s.activeProvider;
  const activeOk = providers.some((p) => p.id === activeProvider && p.configured);
  if (descriptor.configured) {
    if (!activeOk) activeProvider = descriptor.id;
  } else if (activeProvider === descriptor.id) {
    activeProvider = firstConfigured(providers);
  }
  setState({ providers, activeProvider });
}

// For tests and a page reload: back to the state of a fresh page.
export function resetStore(): void {
  pageStore.state = initialState();
  setPathPlatform(pageStore.state.platform);
  pageStore.prevFolder = null;
  pageStore.runFinished = () => {};
  pageStore.notice = () => {};
}
