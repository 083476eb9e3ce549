// Panes show at most two session keys; the current folder is always one of them. The split is
// kept in local storage and restored only when it still names two listed, different folders.

import { sameFolder } from "../paths";
import { isPlainObject, readJson, removeKey, STORAGE_KEYS, writeJson } from "../storage";
import type { PageState } from "./state";

export function normalisePanes(s: PageState): Pick<PageState, "panes" | "focusPane"> {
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

export function sameList(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

export function saveSplit(s: PageState): void {
  if (s.panes.length === 2) writeJson(STORAGE_KEYS.split, { panes: s.panes, focus: s.focusPane, ratio: s.splitRatio });
  else removeKey(STORAGE_KEYS.split);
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
