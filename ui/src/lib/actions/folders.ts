// Switching between sessions and keeping their folder information current. Every folder switch
// and workspace deletion takes the next number of one counter; a step that finds a newer number
// stops without a word.

import { api } from "../api";
import { openDialog } from "../ipc";
import { errorNotice } from "../notices";
import { folderKey, sameFolder } from "../paths";
import { folderInfoOf, isWorkspace } from "../selectors";
import { getState, pageStore, setState } from "../store";
import type { FolderInfo } from "../types";
import { fail } from "./act";
import { focusComposer } from "./requests";

export const NEEDS_LOCATION = "Tevask necesita la ubicación de esta carpeta. Elígela con «Reubicar…» en su menú.";

// Every folder switch and workspace deletion takes the next number; a step that finds a newer
// number stops without a word.
let switchSeq = 0;

// The next switch number; `isLatestSwitch` tells a later step whether it is still the newest.
export function nextSwitch(): number {
  return ++switchSeq;
}

export function isLatestSwitch(seq: number): boolean {
  return seq === switchSeq;
}

const infoSeq = new Map<string, number>();

export async function ensureFolder(folder: string): Promise<boolean> {
  if (sameFolder(getState().folder, folder)) return true;
  await switchFolder(folder);
  return sameFolder(getState().folder, folder);
}

export function storeFolderInfo(folder: string, info: FolderInfo): void {
  const s = getState();
  const key = Object.keys(s.folderInfo).find((k) => sameFolder(k, folder)) ?? folder;
  setState({ folderInfo: { ...s.folderInfo, [key]: info } });
}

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
  const seq = nextSwitch();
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

// Panes and cards are reached through their folder: they sit beside the folder switch.
export function selectPane(index: number): void {
  const s = getState();
  const pane = s.panes[index];
  if (pane === undefined || index === s.focusPane) return;
  setState({ focusPane: index, folder: pane });
  api.openFolder(pane).catch(() => {});
}

export async function revealActivity(id: string): Promise<void> {
  const a = getState().activities[id];
  if (!a) return;
  if (!(await ensureFolder(a.folder))) return;
  setState((s) => ({ reveal: { id, tick: (s.reveal?.tick ?? 0) + 1 } }));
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

// For tests: forget the counters of a previous page.
export function resetFolderRequests(): void {
  switchSeq = 0;
  infoSeq.clear();
}
