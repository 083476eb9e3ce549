// One or two session panes side by side: choosing, opening beside, closing and the split ratio.

import { api } from "../api";
import { infoNotice, errorNotice } from "../notices";
import { sameFolder } from "../paths";
import { folderInfoOf } from "../selectors";
import { getState, pageStore, setState } from "../store";
import { NEEDS_LOCATION, refreshFolderInfo, selectPane, switchFolder } from "./folders";
import { focusComposer } from "./requests";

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
