// The sessions' own operations: their look, order and deletion, favourite folders, moving a
// terminal to another folder, and paths dropped on the window.

import "./state";
import { actions, fail } from "../../lib/actions";
import { api } from "../../lib/api";
import { infoNotice } from "../../lib/notices";
import { sameFolder } from "../../lib/paths";
import { focusedTerminal, isModalOpen } from "../../lib/selectors";
import { quoteForShell } from "../../lib/shell";
import { getState, setState } from "../../lib/store";
import type { FolderMeta } from "../../lib/types";

export const DROP_FOLDER = "Suelta una carpeta (no un archivo) para abrir una sesión en ella.";

export const PATH_REFUSED = "Ruta no compatible con la terminal.";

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

export async function deleteWorkspace(folder: string): Promise<void> {
  const seq = actions.nextSwitch();
  const before = getState();
  try {
    const r = await api.deleteWorkspace(folder);
    if (!actions.isLatestSwitch(seq)) return;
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
    if (!actions.isLatestSwitch(seq)) return;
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

// Moving a terminal to another folder is shared with the tools panel.
export const cdTerminal = (id: string, dir: string): Promise<boolean> => actions.cdTerminal(id, dir);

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
    if (usable.length) actions.insertInComposer(usable.join(" "));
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
