// Store actions: every operation that calls the core and changes the store. A failed command shows
// the core's sentence and leaves the store as it was, except where an optimistic change is undone
// as each action says. Answers that arrive after a newer request of the same kind are dropped.

import { api, errorText } from "../api";
import { openDialog } from "../ipc";
import { errorNotice, infoNotice } from "../notices";
import { folderKey, sameFolder } from "../paths";
import {
  focusedTerminal,
  folderInfoOf,
  folderTerminals,
  isModalOpen,
  isWorkspace,
  runTarget,
} from "../selectors";
import { quoteForShell } from "../shell";
import { STORAGE_KEYS, writeJson, writeText, type CursorStyle, type NotifyAfter } from "../storage";
import { getState, mergeProvider, pageStore, setState, type PageState } from "../store";
import type {
  Action,
  Activity,
  AiAutonomy,
  AiReadAccess,
  FolderInfo,
  FolderMeta,
  GitOp,
  Proposal,
  ProviderId,
  Session,
  SessionLook,
} from "../types";

export const NO_FOLDER = "Primero crea una sesión.";
export const NEEDS_LOCATION = "Tevask necesita la ubicación de esta carpeta. Elígela con «Reubicar…» en su menú.";
export const NO_PROVIDER = "Configura una IA en Ajustes o escribe el comando tú mismo.";
export const DROP_FOLDER = "Suelta una carpeta (no un archivo) para abrir una sesión en ella.";
export const PATH_REFUSED = "Ruta no compatible con la terminal.";

// Every folder switch and workspace deletion takes the next number; a step that finds a newer
// number stops without a word.
let switchSeq = 0;
const infoSeq = new Map<string, number>();
const restoring = new Map<string, Promise<void>>();

function fail(e: unknown): void {
  errorNotice(errorText(e));
}

// Runs a command whose effect reaches the store through the events that follow it.
async function run(call: () => Promise<unknown>): Promise<boolean> {
  try {
    await call();
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

function folderOr(folder?: string | null): string | null {
  const f = folder ?? getState().folder;
  if (!f) {
    infoNotice(NO_FOLDER);
    return null;
  }
  return f;
}

async function ensureFolder(folder: string): Promise<boolean> {
  if (sameFolder(getState().folder, folder)) return true;
  await switchFolder(folder);
  return sameFolder(getState().folder, folder);
}

function storeFolderInfo(folder: string, info: FolderInfo): void {
  const s = getState();
  const key = Object.keys(s.folderInfo).find((k) => sameFolder(k, folder)) ?? folder;
  setState({ folderInfo: { ...s.folderInfo, [key]: info } });
}

function addSession(session: Session): void {
  const s = getState();
  if (session && typeof session.id === "string" && !(session.id in s.sessions)) {
    setState({ sessions: { ...s.sessions, [session.id]: session } });
  }
}

// ---- folders and panes ----

export async function switchFolder(folder: string): Promise<void> {
  const s = getState();
  if (s.panes.length === 2) {
    const at = s.panes.findIndex((p) => sameFolder(p, folder));
    if (at >= 0) {
      selectPane(at);
      focusComposer();
      return;
    }
  }
  if (s.folder && !sameFolder(s.folder, folder)) pageStore.prevFolder = s.folder;
  const seq = ++switchSeq;
  if (!isWorkspace(folder) && folderInfoOf(s, folder)?.exists === false) {
    const info = await api.folderInfo(folder).catch(() => null);
    if (seq !== switchSeq) return;
    if (info) storeFolderInfo(folder, info);
    if (!info || !info.exists) {
      errorNotice(NEEDS_LOCATION);
      return;
    }
  }
  try {
    const r = await api.openFolder(folder);
    if (seq !== switchSeq) return;
    setState({ folder: r.folder, folders: r.folders });
    focusComposer();
  } catch (e) {
    if (seq !== switchSeq) return;
    if (!isWorkspace(folder)) void refreshFolderInfo(folder);
    fail(e);
  }
}

export async function openDir(dir: string): Promise<void> {
  try {
    const r = await api.openDir(dir);
    setState({ folders: r.folders, folderMeta: r.folderMeta });
    await switchFolder(r.folder);
  } catch (e) {
    fail(e);
  }
}

export function selectPane(index: number): void {
  const s = getState();
  const pane = s.panes[index];
  if (pane === undefined || index === s.focusPane) return;
  setState({ focusPane: index, folder: pane });
  api.openFolder(pane).catch(() => {});
}

export function openBeside(folder: string): void {
  const s = getState();
  const at = s.panes.findIndex((p) => sameFolder(p, folder));
  if (at >= 0) {
    selectPane(at);
    return;
  }
  if (!s.folder) {
    void switchFolder(folder);
    return;
  }
  if (folderInfoOf(s, folder)?.exists === false) {
    errorNotice(NEEDS_LOCATION);
    return;
  }
  let panes: string[];
  let focus: number;
  if (s.panes.length === 2) {
    focus = 1 - s.focusPane;
    panes = s.panes.slice();
    panes[focus] = folder;
  } else {
    panes = [s.folder, folder];
    focus = 1;
  }
  setState({ panes, focusPane: focus, folder });
  void refreshFolderInfo(folder);
  api.openFolder(folder).catch(() => {});
  focusComposer();
}

export function closePane(index: number): void {
  const s = getState();
  if (s.panes.length !== 2 || (index !== 0 && index !== 1)) return;
  const other = s.panes[1 - index];
  setState({ panes: [other], focusPane: 0, folder: other });
  api.openFolder(other).catch(() => {});
  focusComposer();
}

export function toggleSplit(): void {
  const s = getState();
  if (s.panes.length === 2) {
    closePane(1 - s.focusPane);
    return;
  }
  if (!s.folder) return;
  const current = s.folder;
  const at = s.folders.findIndex((f) => sameFolder(f, current));
  const ordered = at >= 0 ? [...s.folders.slice(at + 1), ...s.folders.slice(0, at)] : s.folders.slice();
  const candidates = ordered.filter((f) => !sameFolder(f, current));
  if (candidates.length === 0) {
    infoNotice("Ancla otra carpeta para verla al lado.");
    return;
  }
  const prev = pageStore.prevFolder;
  openBeside(candidates.find((f) => prev !== null && sameFolder(f, prev)) ?? candidates[0]);
}

export function setSplitRatio(r: number): void {
  if (!Number.isFinite(r)) return;
  setState({ splitRatio: Math.min(0.75, Math.max(0.25, r)) });
}

export async function pickFolder(title: string, start?: string | null): Promise<string | null> {
  try {
    const chosen = await openDialog({ directory: true, multiple: false, title, ...(start ? { defaultPath: start } : {}) });
    if (Array.isArray(chosen)) return chosen[0] ?? null;
    return typeof chosen === "string" && chosen !== "" ? chosen : null;
  } catch (e) {
    fail(e);
    return null;
  }
}

export async function newSessionFromDialog(): Promise<void> {
  const path = await pickFolder("¿En qué carpeta empieza la sesión?");
  if (path) await createWorkspace(path);
}

// Requests are keyed by folder so that two spellings of one folder share a counter; only the
// latest answer for a key is stored. The platform's folder key is used: folding case on Linux
// would let a request for "/srv/App" drop the answer for "/srv/app".
function infoKey(folder: string): string {
  return folderKey(folder);
}

export async function refreshFolderInfo(folder: string): Promise<void> {
  const key = infoKey(folder);
  const seq = (infoSeq.get(key) ?? 0) + 1;
  infoSeq.set(key, seq);
  try {
    const info = await api.folderInfo(folder);
    if (infoSeq.get(key) !== seq || !info || typeof info !== "object") return;
    storeFolderInfo(folder, info);
  } catch {
    // The sidebar keeps what it knew.
  }
}

export function editFolder(folder: string): void {
  setState({ folderEditor: folder });
}

export async function setFolderMeta(folder: string, meta: FolderMeta): Promise<boolean> {
  const alias = typeof meta.alias === "string" ? meta.alias.trim() : "";
  try {
    const all = await api.setFolderMeta(folder, { ...meta, alias: alias === "" ? null : alias });
    setState({ folderMeta: all });
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export async function moveFolder(folder: string, delta: number): Promise<void> {
  try {
    setState({ folders: await api.moveFolder(folder, delta) });
  } catch (e) {
    fail(e);
  }
}

export async function createWorkspace(dir: string | null = null, name: string | null = null): Promise<boolean> {
  try {
    const r = await api.createWorkspace(dir, name);
    setState({ folders: r.folders, folderMeta: r.folderMeta, folder: r.folder });
    focusComposer();
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export async function deleteWorkspace(folder: string): Promise<void> {
  const seq = ++switchSeq;
  const before = getState();
  try {
    const r = await api.deleteWorkspace(folder);
    if (seq !== switchSeq) return;
    const s = getState();
    const listed = (f: string | null | undefined): f is string => !!f && r.folders.some((x) => sameFolder(x, f));
    const other = s.panes.length === 2 ? s.panes[1 - s.focusPane] : null;
    let next: string | null = null;
    let fromPane = false;
    if (sameFolder(before.folder, folder) && listed(other) && !sameFolder(other, folder)) {
      next = other;
      fromPane = true;
    } else if (listed(s.folder) && !sameFolder(s.folder, folder)) next = s.folder;
    else if (listed(r.folder)) next = r.folder;
    else next = r.folders[0] ?? null;
    setState({ folders: r.folders, folder: next });
    if (fromPane && next) api.openFolder(next).catch(() => {});
  } catch (e) {
    if (seq !== switchSeq) return;
    fail(e);
  }
}

// ---- activities ----

export const clearFolder = (folder: string) => run(() => api.clearFolder(folder));
export const dismissActivity = (id: string) => run(() => api.dismissActivity(id));
export const cancelActivity = (id: string) => run(() => api.cancelActivity(id));
export const closeSession = (id: string) => run(() => api.closeSession(id));
export const openLocalUrl = (url: string) => run(() => api.openLocalUrl(url));
export const revealPath = (path: string) => run(() => api.revealPath(path));
export const openOutput = (id: string, runIndex: number) => run(() => api.openOutput(id, runIndex));
export const rerunActivity = (id: string, action: Action | null) => run(() => api.rerunActivity(id, action));
export const declineActivity = (id: string) => run(() => api.declineActivity(id));
export const renameActivity = (id: string, title: string) => run(() => api.renameActivity(id, title));
export const controlAgent = (id: string, paused: boolean, change = "") => run(() => api.controlAgent(id, paused, change));
export const approveAgent = (id: string, allow: boolean, proposal: Proposal) =>
  run(() => api.approveAgent(id, allow, proposal));
export const answerRead = (id: string, allow: boolean, always = false) => run(() => api.answerRead(id, allow, always));

export function confirmActivity(id: string, command: string | null = null, trust = false): Promise<boolean> {
  return run(() => api.confirmActivity(id, command, trust));
}

// The terminal a typed command runs in; a thrown string is the sentence to show.
export async function pickRunTerminal(folder: string): Promise<string | null> {
  const s = getState();
  const focused = focusedTerminal(s, folder);
  if (!focused) {
    if (isWorkspace(folder)) throw "Espera a que se abra la terminal.";
    return null;
  }
  const target = runTarget(s, folder);
  if (target) return target.id;
  if (!focused.cwd) throw "Espera a que la terminal indique su directorio.";
  const opened = await api.openSession(folder, focused.cwd);
  if (opened.shell && focused.shell && opened.shell !== focused.shell) {
    addSession(opened);
    throw "El intérprete de la nueva terminal ha cambiado. Revisa el comando.";
  }
  addSession(opened);
  return opened.id;
}

async function launch(
  action: Action,
  values: Record<string, string> | null,
  folderArg: string | null | undefined,
  terminal: string | null | undefined,
): Promise<boolean> {
  const folder = folderOr(folderArg);
  if (!folder) return false;
  try {
    const s = getState();
    const given = terminal ? s.sessions[terminal] : undefined;
    const expected = (terminal ? given?.cwd : focusedTerminal(s, folder)?.cwd) ?? null;
    const target = terminal ?? (await pickRunTerminal(folder));
    const result: Activity = await api.startAction(folder, action, values, target, expected);
    if (result && result.status === "failed" && (!result.runs || result.runs.length === 0)) {
      throw result.error?.message || "No se pudo iniciar el comando.";
    }
    if (!terminal && result?.session && focusedTerminal(getState(), folder)?.id !== result.session) {
      focusTerminal(folder, result.session);
    }
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export function runCommand(command: string, folder?: string | null, terminal?: string | null): Promise<boolean> {
  return launch({ type: "exec", command }, null, folder, terminal);
}

export const relaunch = runCommand;

const PLACEHOLDER = /\{\{\s*[\p{L}\p{N}_-]{1,30}\s*\}\}/u;

export function hasPlaceholders(command: string): boolean {
  return PLACEHOLDER.test(command);
}

export async function runSavedCommand(
  id: string,
  values?: Record<string, string> | null,
  folder?: string | null,
  terminal?: string | null,
): Promise<boolean> {
  if (!values) {
    const saved = getState().commands.find((c) => c.id === id);
    if (saved && hasPlaceholders(saved.command)) {
      setState({ paramsFor: id });
      return false;
    }
  }
  return launch({ type: "runCommand", id }, values ?? null, folder, terminal);
}

export async function startCatalogAction(action: Action): Promise<boolean> {
  const folder = folderOr();
  if (!folder) return false;
  const terminal = focusedTerminal(getState(), folder)?.id ?? null;
  return run(() => api.startAction(folder, action, null, terminal));
}

export function modelOf(provider: ProviderId | null): string {
  return getState().providers.find((p) => p.id === provider)?.model ?? "";
}

export async function submitPrompt(text: string, folderArg?: string | null): Promise<boolean> {
  const folder = folderOr(folderArg);
  if (!folder) return false;
  const s = getState();
  const provider = s.activeProvider;
  if (!provider) {
    infoNotice(NO_PROVIDER);
    return false;
  }
  const attach = s.composerAttach;
  const terminal = focusedTerminal(s, folder)?.id ?? null;
  try {
    await api.submitPrompt(folder, text, provider, modelOf(provider), attach ? { id: attach.id, run: attach.run } : null, terminal);
  } catch (e) {
    fail(e);
    return false;
  }
  if (attach && getState().composerAttach === attach) setState({ composerAttach: null });
  return true;
}

export async function retryActivity(id: string, provider: ProviderId): Promise<void> {
  try {
    await api.retryActivity(id, provider, modelOf(provider));
    setState({ activeProvider: provider });
  } catch (e) {
    fail(e);
  }
}

export async function explainFailure(id: string, runIndex: number): Promise<void> {
  const provider = getState().activeProvider;
  if (!provider) {
    infoNotice("Configura una IA en Ajustes para que explique el error.");
    return;
  }
  try {
    const a = await api.explainFailure(id, runIndex, provider, modelOf(provider));
    requestAnimationFrame(() => {
      document.getElementById(`card-${a.id}`)?.scrollIntoView({ block: "end", behavior: "smooth" });
    });
  } catch (e) {
    fail(e);
  }
}

export async function answerClarification(id: string, answer: string): Promise<boolean> {
  const provider = getState().activeProvider;
  if (!provider) {
    infoNotice("Configura una IA en Ajustes para responder.");
    return false;
  }
  return run(() => api.answerClarification(id, answer, provider, modelOf(provider)));
}

export async function gitOp(id: string, op: GitOp): Promise<boolean> {
  return run(() => api.gitOp(id, op));
}

export function markStripSeen(folder: string, id: string): void {
  setState((s) => ({ stripSeen: { ...s.stripSeen, [folder]: id } }));
}

export async function revealActivity(id: string): Promise<void> {
  const a = getState().activities[id];
  if (!a) return;
  if (!(await ensureFolder(a.folder))) return;
  setState((s) => ({ reveal: { id, tick: (s.reveal?.tick ?? 0) + 1 } }));
}

export function attachRun(id: string, runIndex: number, label: string): void {
  setState({ composerAttach: { id, run: runIndex, label } });
  setComposerDraft("", "ai");
}

// ---- providers and settings ----

export async function setActiveProvider(id: ProviderId): Promise<void> {
  const old = getState().activeProvider;
  setState({ activeProvider: id });
  try {
    await api.setActiveProvider(id);
  } catch (e) {
    if (getState().activeProvider === id) setState({ activeProvider: old });
    fail(e);
  }
}

export async function setProviderModel(provider: ProviderId, model: string): Promise<boolean> {
  try {
    mergeProvider(await api.setProviderModel(provider, model));
    setState({ activeProvider: provider });
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export async function setProviderEffort(provider: ProviderId, effort: "low" | "medium" | "high"): Promise<void> {
  try {
    mergeProvider(await api.setProviderEffort(provider, effort));
  } catch (e) {
    fail(e);
  }
}

export function openSettings(section?: string | null): void {
  setState({ settingsOpen: true, settingsFocus: section ?? null });
}

// An optimistic setting: shown at once, put back on failure only when nothing newer replaced it.
async function optimistic<K extends keyof PageState>(
  key: K,
  value: PageState[K],
  back: PageState[K],
  call: () => Promise<unknown>,
  onlyIfStill = true,
): Promise<void> {
  setState({ [key]: value } as Partial<PageState>);
  try {
    await call();
  } catch (e) {
    if (!onlyIfStill || getState()[key] === value) setState({ [key]: back } as Partial<PageState>);
    fail(e);
  }
}

export const setAiAutonomy = (value: AiAutonomy) =>
  optimistic("aiAutonomy", value, getState().aiAutonomy, () => api.setAiAutonomy(value));
export const setAiReadAccess = (value: AiReadAccess) =>
  optimistic("aiReadAccess", value, getState().aiReadAccess, () => api.setAiReadAccess(value));
export const setShareProjectContext = (on: boolean) =>
  optimistic("shareProjectContext", on, !on, () => api.setShareProjectContext(on));
export const setShareCommandNames = (on: boolean) =>
  optimistic("shareCommandNames", on, !on, () => api.setShareCommandNames(on));
export const setRestoreTerminals = (on: boolean) =>
  optimistic("restoreTerminals", on, !on, () => api.setRestoreTerminals(on), false);

export async function setShell(id: string | null): Promise<void> {
  const old = getState().shellChoice;
  setState({ shellChoice: id });
  try {
    setState({ shell: await api.setShell(id) });
  } catch (e) {
    setState({ shellChoice: old });
    fail(e);
  }
}

export async function setSessionLook(look: SessionLook): Promise<void> {
  setState({ sessionLook: look });
  try {
    setState({ sessionLook: await api.setSessionLook(look) });
  } catch (e) {
    fail(e);
  }
}

export function setCursorStyle(style: CursorStyle): void {
  writeText(STORAGE_KEYS.cursor, style);
  setState({ cursorStyle: style });
}

export function setCursorBlink(on: boolean): void {
  writeText(STORAGE_KEYS.cursorBlink, on ? "on" : "off");
  setState({ cursorBlink: on });
}

export function setNotifyAfter(seconds: NotifyAfter): void {
  writeText(STORAGE_KEYS.notifyAfter, String(seconds));
  setState({ notifyAfter: seconds });
}

export function setCommandsOpen(open: boolean): void {
  writeJson(STORAGE_KEYS.commandsOpen, open);
  setState({ commandsOpen: open });
}

export async function untrustScript(folder: string, name: string): Promise<void> {
  try {
    setState({ trustedScripts: await api.untrustScript(folder, name) });
  } catch (e) {
    fail(e);
  }
}

export async function toggleAutostart(folder: string, command: string): Promise<void> {
  const on = !getState().autostart.some((a) => sameFolder(a.folder, folder) && a.command === command);
  try {
    setState({ autostart: await api.setAutostart(folder, command, on) });
    infoNotice(on ? "Se volverá a lanzar al abrir Tevask si estaba en marcha." : "Ya no se relanzará al abrir Tevask.");
  } catch (e) {
    fail(e);
  }
}

export async function toggleFavorite(dir: string): Promise<void> {
  const on = !getState().favorites.some((f) => sameFolder(f, dir));
  try {
    const list = await api.setFavorite(dir, on);
    setState({ favorites: Array.isArray(list) ? list : [] });
  } catch (e) {
    fail(e);
  }
}

// ---- terminals ----

export async function newTerminal(focus = true, folderArg?: string | null, cwd?: string | null): Promise<string | null> {
  const folder = folderOr(folderArg);
  if (!folder) return null;
  try {
    const session = await api.openSession(folder, cwd ?? null);
    addSession(session);
    if (focus) {
      focusTerminal(folder, session.id);
      focusComposer();
    }
    return session.id;
  } catch (e) {
    fail(e);
    return null;
  }
}

// One restore per folder at a time: a second call joins the one in flight.
export function restoreSessions(folder: string): Promise<void> {
  const running = restoring.get(folder);
  if (running) return running;
  const p = (async () => {
    try {
      const saved = await api.restoreSessions(folder);
      const s = getState();
      const live = (id: string) => id in s.sessions;
      const { [folder]: _, ...unopened } = s.unopened;
      const resting = (Array.isArray(saved) ? saved : []).filter((x) => x && typeof x.id === "string" && x.id && !live(x.id));
      setState({ unopened, sleeping: { ...s.sleeping, [folder]: resting } });
    } catch (e) {
      fail(e);
    } finally {
      restoring.delete(folder);
    }
  })();
  restoring.set(folder, p);
  return p;
}

export async function openSavedTerminal(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  await restoreSessions(folder);
  if ((getState().sleeping[folder] ?? []).some((x) => x.id === id)) {
    await resumeTerminal(folder, id);
  } else {
    focusTerminal(folder, id);
    focusComposer();
  }
}

export async function resumeTerminal(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  try {
    const session = await api.resumeTerminal(folder, id);
    const s = getState();
    setState({ sleeping: { ...s.sleeping, [folder]: (s.sleeping[folder] ?? []).filter((x) => x.id !== id) } });
    addSession(session);
    focusTerminal(folder, session.id);
    focusComposer();
  } catch (e) {
    fail(e);
  }
}

export async function renameTerminal(id: string, name: string): Promise<void> {
  try {
    const session = await api.renameTerminal(id, name);
    setState((s) => ({ sessions: { ...s.sessions, [session.id]: session } }));
  } catch (e) {
    fail(e);
  }
}

export function focusTerminal(folder: string, id: string): void {
  const s = getState();
  const before = focusedTerminal(s, folder)?.id;
  const part: Partial<PageState> = { focusTerm: { ...s.focusTerm, [folder]: id } };
  if (s.pairTerm[folder] === id) {
    if (before && before !== id) part.pairTerm = { ...s.pairTerm, [folder]: before };
    else {
      const { [folder]: _, ...rest } = s.pairTerm;
      part.pairTerm = rest;
    }
  }
  setState(part);
}

export async function togglePair(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  const s = getState();
  const { [folder]: current, ...rest } = s.pairTerm;
  if (current === id || focusedTerminal(s, folder)?.id === id) setState({ pairTerm: rest });
  else setState({ pairTerm: { ...rest, [folder]: id } });
}

export function cycleTerminal(back = false): void {
  const s = getState();
  const folder = s.folder;
  const terms = folderTerminals(s, folder);
  if (!folder || terms.length < 2) return;
  const at = terms.findIndex((t) => t.id === focusedTerminal(s, folder)?.id);
  const next = terms[(at + (back ? -1 : 1) + terms.length) % terms.length];
  focusTerminal(folder, next.id);
  focusComposer();
}

export async function splitTerminal(folder: string): Promise<void> {
  const s = getState();
  if (s.pairTerm[folder]) {
    const { [folder]: _, ...rest } = s.pairTerm;
    setState({ pairTerm: rest });
    return;
  }
  const before = focusedTerminal(s, folder)?.id;
  const id = await newTerminal(true, folder);
  if (id && before && before !== id) setState((x) => ({ pairTerm: { ...x.pairTerm, [folder]: before } }));
}

export async function cdTerminal(id: string, dir: string): Promise<boolean> {
  try {
    await api.cdTerminal(id, dir);
    return true;
  } catch (e) {
    const t = getState().sessions[id];
    if (t?.busy) {
      await newTerminal(true, t.folder, dir);
      infoNotice("Esa terminal estaba ocupada: se ha abierto otra en esa carpeta.");
      return true;
    }
    fail(e);
    return false;
  }
}

// ---- drops and the composer ----

export async function dropPaths(paths: string[], onSidebar: boolean): Promise<void> {
  if (!paths || paths.length === 0) return;
  const s = getState();
  if (!onSidebar && isModalOpen(s)) return;
  if (!onSidebar && s.folder) {
    // Quoted for the shell of the terminal the line will run in, not the one new terminals get.
    const shell = focusedTerminal(s, s.folder)?.shell || s.shell;
    const quoted = paths.map((p) => quoteForShell(p, shell));
    const usable = quoted.filter((q): q is string => q !== null);
    if (usable.length < quoted.length) infoNotice(PATH_REFUSED);
    if (usable.length) insertInComposer(usable.join(" "));
    return;
  }
  let created = false;
  for (const path of paths) {
    try {
      const r = await api.createWorkspace(path, null);
      setState({ folders: r.folders, folderMeta: r.folderMeta, folder: r.folder });
      created = true;
    } catch {
      // A file, or a folder that cannot be opened: skipped.
    }
  }
  if (!created) infoNotice(DROP_FOLDER);
}

export function focusComposer(keepTools = false): void {
  setState((s) => ({ composerFocusTick: s.composerFocusTick + 1, composerFocusKeepsTools: keepTools }));
}

export function setComposerDraft(text: string, mode: "ai" | "cmd"): void {
  setState({ composerDraft: { text, mode } });
}

export function insertInComposer(text: string): void {
  setState((s) => ({ composerInsert: { text, tick: (s.composerInsert?.tick ?? 0) + 1 } }));
}

// ---- saved commands ----

export function editCommand(id: string | null): void {
  setState({ commandEditor: { id } });
}

export function saveAsCommand(command: string, title?: string | null): void {
  const given = title?.trim();
  const chars = Array.from(command);
  const base = given || (chars.length > 40 ? chars.slice(0, 40).join("") + "…" : command);
  setState({ commandEditor: { id: null, draft: { title: Array.from(base).slice(0, 60).join(""), command } } });
}

export async function copyText(text: string, what: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    infoNotice(`${what} copiado.`);
  } catch {
    errorNotice("No se pudo copiar al portapapeles.");
  }
}

export async function deleteCommand(id: string): Promise<void> {
  try {
    setState({ commands: await api.deleteCommand(id) });
  } catch (e) {
    fail(e);
  }
}

export async function moveCommand(id: string, delta: number): Promise<void> {
  try {
    setState({ commands: await api.moveCommand(id, delta) });
  } catch (e) {
    fail(e);
  }
}

export async function moveCommandTo(id: string, otherId: string): Promise<void> {
  const list = getState().commands;
  const from = list.findIndex((c) => c.id === id);
  const to = list.findIndex((c) => c.id === otherId);
  if (from < 0 || to < 0) return;
  await moveCommand(id, to - from);
}


// The table the views use: one object, so a view imports `actions` and calls what it needs.
export const actions = {
  newSessionFromDialog,
  switchFolder,
  openDir,
  selectPane,
  openBeside,
  closePane,
  toggleSplit,
  setSplitRatio,
  pickFolder,
  refreshFolderInfo,
  editFolder,
  setFolderMeta,
  moveFolder,
  clearFolder,
  dismissActivity,
  cancelActivity,
  closeSession,
  openLocalUrl,
  revealPath,
  openOutput,
  rerunActivity,
  declineActivity,
  renameActivity,
  controlAgent,
  approveAgent,
  answerRead,
  confirmActivity,
  runCommand,
  relaunch,
  startCatalogAction,
  submitPrompt,
  modelOf,
  setActiveProvider,
  setProviderModel,
  setProviderEffort,
  retryActivity,
  openSettings,
  newTerminal,
  restoreSessions,
  openSavedTerminal,
  resumeTerminal,
  createWorkspace,
  deleteWorkspace,
  renameTerminal,
  focusTerminal,
  togglePair,
  cycleTerminal,
  splitTerminal,
  setCommandsOpen,
  cdTerminal,
  toggleFavorite,
  dropPaths,
  focusComposer,
  setComposerDraft,
  insertInComposer,
  editCommand,
  saveAsCommand,
  copyText,
  revealActivity,
  toggleAutostart,
  explainFailure,
  gitOp,
  markStripSeen,
  answerClarification,
  untrustScript,
  attachRun,
  setAiAutonomy,
  setAiReadAccess,
  setShareProjectContext,
  setShareCommandNames,
  setRestoreTerminals,
  setShell,
  setSessionLook,
  setCursorStyle,
  setCursorBlink,
  setNotifyAfter,
  runSavedCommand,
  moveCommandTo,
  deleteCommand,
  moveCommand,
};

// For tests: forget the request counters of a previous page.
export function resetActions(): void {
  switchSeq = 0;
  infoSeq.clear();
  restoring.clear();
}
