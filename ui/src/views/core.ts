// The views' one door to the page core. Until the page core's own store, actions and selectors
// land in src/lib, this holds the least of them the layout needs, with the same names and
// meanings, so that switching over is a matter of re-exporting.
import { useSyncExternalStore } from "preact/compat";
import { invoke, listen, openDialog } from "../lib/ipc";
import { resolveLook, type ResolvedLook } from "../theme";

export interface Notice {
  tone: "error" | "info";
  text: string;
}

export interface Session {
  id: string;
  folder: string;
  number: number;
  name?: string | null;
  shell?: string;
  cwd?: string | null;
  busy?: string | null;
  used?: number;
}

interface FolderMeta {
  alias?: string | null;
  color?: string | null;
  theme?: string | null;
  dir?: string | null;
}

export interface PageState {
  ready: boolean;
  loadError: string | null;
  platform: string;
  shell: string;
  folder: string | null;
  folders: string[];
  folderMeta: Record<string, FolderMeta>;
  panes: string[];
  focusPane: number;
  splitRatio: number;
  splitDrop: boolean;
  dropOnSidebar: boolean;
  sidebarOpen: boolean;
  zen: boolean;
  paletteOpen: boolean;
  searchOpen: boolean;
  workDialog: { kind: "processes" } | { kind: "history"; folder: string; terminal: string | null } | null;
  settingsOpen: boolean;
  settingsFocus: string | null;
  commandEditor: unknown;
  folderEditor: string | null;
  paramsFor: string | null;
  deleteAsk: string | null;
  providers: { id: string; configured?: boolean; model?: string }[];
  sessions: Record<string, Session>;
  focusTerm: Record<string, string>;
  folded: Record<string, boolean>;
  commandsOpen: boolean;
  sessionLook: { theme?: string | null; monoFont?: string | null; fontSize?: number | null };
  composerInsert: { text: string; tick: number } | null;
  composerFocusTick: number;
  [more: string]: unknown;
}

function readJson(key: string): unknown {
  try {
    const raw = localStorage.getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}
function writeJson(key: string, value: unknown) {
  try {
    if (value === undefined) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    /* storage refused: the page keeps working without it */
  }
}
const isMap = (v: unknown): v is Record<string, never> => !!v && typeof v === "object" && !Array.isArray(v);

const initial: PageState = {
  ready: false,
  loadError: null,
  platform: "windows",
  shell: "",
  folder: null,
  folders: [],
  folderMeta: {},
  panes: [],
  focusPane: 0,
  splitRatio: 0.5,
  splitDrop: false,
  dropOnSidebar: false,
  sidebarOpen: true,
  zen: false,
  paletteOpen: false,
  searchOpen: false,
  workDialog: null,
  settingsOpen: false,
  settingsFocus: null,
  commandEditor: null,
  folderEditor: null,
  paramsFor: null,
  deleteAsk: null,
  providers: [],
  sessions: {},
  focusTerm: isMap(readJson("tevask-focused")) ? (readJson("tevask-focused") as Record<string, string>) : {},
  folded: isMap(readJson("tevask-folded")) ? (readJson("tevask-folded") as Record<string, boolean>) : {},
  commandsOpen: readJson("tevask-commands-open") !== false,
  sessionLook: {},
  composerInsert: null,
  composerFocusTick: 0,
};

export const pageStore = {
  state: initial,
  listeners: new Set<() => void>(),
  runFinished: (_activity: unknown, _run: number) => {},
  notice: (_n: Notice) => {},
  prevFolder: null as string | null,
};

export function folderKey(path: string): string {
  const t = path.trim();
  return t.length > 1 ? t.replace(/\/+$/, "") || "/" : t;
}
export function sameFolder(a: string | null | undefined, b: string | null | undefined): boolean {
  return !!a && !!b && folderKey(a) === folderKey(b);
}

function normalisePanes(s: PageState): Partial<PageState> {
  if (!s.folder) return s.panes.length || s.focusPane ? { panes: [], focusPane: 0 } : {};
  const kept: string[] = [];
  for (const p of s.panes) {
    const listed = s.folders.length === 0 || s.folders.some((f) => sameFolder(f, p)) || sameFolder(p, s.folder);
    if (listed && !kept.some((k) => sameFolder(k, p)) && kept.length < 2) kept.push(p);
  }
  let focus = kept.findIndex((p) => sameFolder(p, s.folder));
  if (focus < 0) {
    if (kept.length === 0) kept.push(s.folder);
    else kept[Math.min(s.focusPane, kept.length - 1)] = s.folder;
    focus = Math.min(s.focusPane, kept.length - 1);
  }
  const same = kept.length === s.panes.length && kept.every((p, i) => p === s.panes[i]) && focus === s.focusPane;
  return same ? {} : { panes: kept, focusPane: focus };
}

export function getState(): PageState {
  return pageStore.state;
}

export function setState(change: Partial<PageState> | ((s: PageState) => Partial<PageState>)): void {
  const part = typeof change === "function" ? change(pageStore.state) : change;
  let next: PageState = { ...pageStore.state, ...part };
  if ("folder" in part || "folders" in part || "panes" in part || "focusPane" in part) next = { ...next, ...normalisePanes(next) };
  if ("folder" in part || "folders" in part || "panes" in part || "focusPane" in part || "splitRatio" in part)
    writeJson("tevask-split", next.panes.length === 2 ? { panes: next.panes, focus: next.focusPane, ratio: next.splitRatio } : undefined);
  if ("focusTerm" in part) writeJson("tevask-focused", next.focusTerm);
  if ("folded" in part) writeJson("tevask-folded", next.folded);
  pageStore.state = next;
  for (const l of [...pageStore.listeners]) l();
}

export function subscribe(listener: () => void): () => void {
  pageStore.listeners.add(listener);
  return () => pageStore.listeners.delete(listener);
}

export function useStore<T>(selector: (s: PageState) => T): T {
  return useSyncExternalStore(subscribe, () => selector(pageStore.state));
}

export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return "Algo salió mal.";
}

export function setNoticeSink(sink: (n: Notice) => void) {
  pageStore.notice = sink;
}
export function showNotice(n: Notice) {
  pageStore.notice(n);
}
export function notifyRunFinished(_activity: unknown, _run: number) {}

export const api = {
  getAppState: () => invoke<Record<string, unknown>>("get_app_state"),
  openFolder: (folder: string) => invoke<{ folder: string; folders: string[] }>("open_folder", { folder }),
  createWorkspace: (dir: string | null = null, name: string | null = null) =>
    invoke<{ folder: string; folders: string[]; folderMeta: Record<string, FolderMeta> }>("create_workspace", { dir, name }),
  openDir: (dir: string) => invoke<{ folder: string; folders: string[]; folderMeta: Record<string, FolderMeta> }>("open_dir", { dir }),
  openSession: (folder: string, cwd?: string) => invoke<Session>("open_session", cwd ? { folder, cwd } : { folder }),
};

export function onActivity(handler: (event: unknown) => void): Promise<() => void> {
  return Promise.resolve(listen("tevask://activity", handler));
}
export function onOpenFolder(handler: (dir: string) => void): Promise<() => void> {
  return Promise.resolve(listen<string>("tevask://open-folder", handler));
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function loadSnapshot(snap: Record<string, unknown>): void {
  const folder = typeof snap.folder === "string" ? snap.folder : null;
  const folders = Array.isArray(snap.folders) ? list<string>(snap.folders).filter((f) => typeof f === "string") : folder ? [folder] : [];
  const sessions: Record<string, Session> = {};
  for (const s of list<Session>(snap.sessions)) if (s && typeof s.id === "string") sessions[s.id] = s;
  const change: Partial<PageState> = {
    ready: true,
    platform: typeof snap.platform === "string" ? snap.platform : "windows",
    shell: typeof snap.shell === "string" ? snap.shell : "",
    folder,
    folders,
    folderMeta: isMap(snap.folderMeta) ? (snap.folderMeta as Record<string, FolderMeta>) : {},
    providers: list(snap.providers),
    sessions,
    sessionLook: isMap(snap.sessionLook) ? (snap.sessionLook as PageState["sessionLook"]) : {},
  };
  const saved = readJson("tevask-split") as { panes?: unknown; focus?: unknown; ratio?: unknown } | undefined;
  const panes = saved && Array.isArray(saved.panes) ? saved.panes : null;
  if (
    folder &&
    panes &&
    panes.length === 2 &&
    panes.every((p) => typeof p === "string" && folders.some((f) => sameFolder(f, p))) &&
    !sameFolder(panes[0], panes[1]) &&
    panes.some((p) => sameFolder(p, folder))
  ) {
    const r = typeof saved!.ratio === "number" && Number.isFinite(saved!.ratio) ? saved!.ratio : 0.5;
    change.panes = panes as string[];
    change.focusPane = panes.findIndex((p) => sameFolder(p, folder));
    change.splitRatio = Math.min(0.75, Math.max(0.25, r));
  }
  setState(change);
}

export function applyEvent(event: unknown): void {
  const e = event as { kind?: string; session?: Session; id?: string };
  if (e?.kind === "session" && e.session && typeof e.session.id === "string") {
    const session = e.session;
    setState((s) => ({ sessions: { ...s.sessions, [session.id]: session } }));
  } else if (e?.kind === "sessionClosed" && typeof e.id === "string" && getState().sessions[e.id]) {
    const id = e.id;
    setState((s) => {
      const sessions = { ...s.sessions };
      delete sessions[id];
      return { sessions };
    });
  }
}

const WORKSPACE = /^ws-/;

export function baseName(path: string): string {
  const parts = path.replace(/[\\/]+$/, "").split(/[\\/]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : path;
}

export function sessionName(s: PageState, folder: string | null): string {
  if (!folder) return "";
  const meta = s.folderMeta[folder];
  if (meta?.alias) return meta.alias;
  if (meta?.dir) return baseName(meta.dir);
  if (WORKSPACE.test(folder)) return "Sesión";
  return baseName(folder);
}

const lookCache = new WeakMap<object, { general: object; look: ResolvedLook }>();
const NO_META = Object.freeze({});
export function lookOf(s: PageState, folder: string): ResolvedLook {
  const meta = s.folderMeta[folder] ?? NO_META;
  const hit = lookCache.get(meta);
  if (hit && hit.general === s.sessionLook) return hit.look;
  const look = resolveLook(meta, s.sessionLook);
  lookCache.set(meta, { general: s.sessionLook, look });
  return look;
}

export function folderTerminals(s: PageState, folder: string | null): Session[] {
  if (!folder) return [];
  return Object.values(s.sessions)
    .filter((t) => sameFolder(t.folder, folder))
    .sort((a, b) => a.number - b.number);
}

export function focusedTerminal(s: PageState, folder: string | null): Session | undefined {
  const all = folderTerminals(s, folder);
  if (!folder || all.length === 0) return undefined;
  const named = all.find((t) => t.id === s.focusTerm[folder]);
  return named ?? all.reduce((a, b) => ((b.used ?? 0) > (a.used ?? 0) ? b : a));
}

export function composerFieldId(pane: number): string {
  return pane === 0 ? "prompt" : `prompt-${pane}`;
}

function fail(e: unknown) {
  showNotice({ tone: "error", text: errorText(e) });
}
function noFolder(): boolean {
  if (getState().folder) return false;
  showNotice({ tone: "info", text: "Primero crea una sesión." });
  return true;
}

let switches = 0;

export function isModalOpen(s: PageState): boolean {
  return !!(s.workDialog || s.settingsOpen || s.commandEditor || s.folderEditor || s.paramsFor || s.deleteAsk || s.paletteOpen || s.searchOpen);
}

// Control characters, line and paragraph separators and direction controls could run a second
// command or make the shown line differ from what the shell reads: such a path is refused (null)
// rather than quoted.
const UNQUOTABLE = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/u;

export function quoteForShell(text: string, shell: string): string | null {
  if (UNQUOTABLE.test(text)) return null;
  const name = shell.toLowerCase();
  if (name.includes("powershell") || name.includes("pwsh")) {
    // PowerShell also takes the typographic single quotes as quotes.
    if (/[\u2018-\u201b]/u.test(text)) return null;
    return `'${text.replace(/'/g, "''")}'`;
  }
  if (/\bcmd\b/.test(name) || name.includes("command prompt")) return `"${text.replace(/"/g, '""')}"`;
  return `'${text.replace(/'/g, "'\\''")}'`;
}

export const actions = {
  insertInComposer(text: string) {
    setState((s) => ({ composerInsert: { text, tick: (s.composerInsert?.tick ?? 0) + 1 } }));
  },
  async newSessionFromDialog() {
    try {
      const path = await openDialog({ directory: true, multiple: false, title: "¿En qué carpeta empieza la sesión?" });
      if (typeof path === "string") await actions.createWorkspace(path);
    } catch (e) {
      fail(e);
    }
  },
  async createWorkspace(dir: string | null = null, name: string | null = null) {
    try {
      const r = await api.createWorkspace(dir, name);
      setState({ folders: r.folders, folderMeta: r.folderMeta, folder: r.folder });
      return true;
    } catch (e) {
      fail(e);
      return false;
    }
  },
  async switchFolder(folder: string) {
    const s = getState();
    const inPane = s.panes.length === 2 ? s.panes.findIndex((p) => sameFolder(p, folder)) : -1;
    if (inPane >= 0) return actions.selectPane(inPane);
    if (s.folder && !sameFolder(s.folder, folder)) pageStore.prevFolder = s.folder;
    const mine = ++switches;
    try {
      const r = await api.openFolder(folder);
      if (mine === switches) setState({ folder: r.folder, folders: r.folders });
    } catch (e) {
      if (mine === switches) fail(e);
    }
  },
  async openDir(dir: string) {
    try {
      const r = await api.openDir(dir);
      setState({ folders: r.folders, folderMeta: r.folderMeta });
      await actions.switchFolder(r.folder);
    } catch (e) {
      fail(e);
    }
  },
  selectPane(index: number) {
    const s = getState();
    if (index >= s.panes.length || index === s.focusPane) return;
    const folder = s.panes[index];
    setState({ focusPane: index, folder });
    api.openFolder(folder).catch(() => undefined);
  },
  setSplitRatio(r: number) {
    setState({ splitRatio: Math.min(0.75, Math.max(0.25, r)) });
  },
  async newTerminal() {
    if (noFolder()) return;
    const folder = getState().folder!;
    try {
      const t = await api.openSession(folder);
      setState((s) => ({ sessions: s.sessions[t.id] ? s.sessions : { ...s.sessions, [t.id]: t }, focusTerm: { ...s.focusTerm, [folder]: t.id } }));
    } catch (e) {
      fail(e);
    }
  },
  async splitTerminal() {
    await actions.newTerminal();
  },
  cycleTerminal() {},
  toggleSplit() {
    const s = getState();
    if (s.panes.length === 2) {
      const keep = s.panes[s.focusPane];
      setState({ panes: [keep], focusPane: 0, folder: keep });
      return;
    }
    if (!s.folder) return;
    const i = s.folders.findIndex((f) => sameFolder(f, s.folder));
    const others = [...s.folders.slice(i + 1), ...s.folders.slice(0, Math.max(0, i))].filter((f) => !sameFolder(f, s.folder));
    const pick = others.find((f) => sameFolder(f, pageStore.prevFolder)) ?? others[0];
    if (!pick) return showNotice({ tone: "info", text: "Ancla otra carpeta para verla al lado." });
    setState({ panes: [s.folder, pick], focusPane: 1, folder: pick });
    api.openFolder(pick).catch(() => undefined);
  },
  openSettings(section: string | null = null) {
    setState({ settingsOpen: true, settingsFocus: section });
  },
  async dropPaths(paths: string[], onSidebar: boolean) {
    if (paths.length === 0) return;
    const s = getState();
    if (!onSidebar) {
      if (isModalOpen(s)) return;
      if (s.folder) {
        const quoted: string[] = [];
        for (const p of paths) {
          const q = quoteForShell(p, s.shell);
          if (q === null) showNotice({ tone: "info", text: "Ruta no compatible con la terminal." });
          else quoted.push(q);
        }
        if (quoted.length) actions.insertInComposer(quoted.join(" "));
        return;
      }
    }
    let any = false;
    for (const p of paths) {
      try {
        const r = await api.createWorkspace(p, null);
        setState({ folders: r.folders, folderMeta: r.folderMeta, folder: r.folder });
        any = true;
      } catch {
        /* a file, not a folder: skipped */
      }
    }
    if (!any) showNotice({ tone: "info", text: "Suelta una carpeta (no un archivo) para abrir una sesión en ella." });
  },
};
