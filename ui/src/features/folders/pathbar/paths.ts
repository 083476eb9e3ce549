// The folder arithmetic of the path bar and the directory picker. Windows forms (drives and
// server shares) are read wherever they are typed; every other path is POSIX.

import { baseName, folderKey, sameFolder } from "../../../lib/paths";
import type { DirEntry } from "../../../lib/types";

export interface Crumb {
  name: string;
  path: string;
}

const DRIVE = /^[a-zA-Z]:/;

export function pathSegments(path: string): Crumb[] {
  if (!path) return [];
  const windows = DRIVE.test(path) || path.startsWith("\\\\");
  const sep = windows ? "\\" : "/";
  const parts = path.split(windows ? /[\\/]/ : /\//).filter((p) => p !== "");
  const crumbs: Crumb[] = [];
  let current: string;
  if (path.startsWith("\\\\")) {
    current = "\\\\" + parts.slice(0, 2).join("\\");
    crumbs.push({ name: current, path: current });
    parts.splice(0, 2);
  } else if (windows) {
    const drive = parts.shift() ?? path.slice(0, 2);
    current = drive + "\\";
    crumbs.push({ name: drive, path: current });
  } else {
    current = "/";
    crumbs.push({ name: "/", path: "/" });
  }
  for (const part of parts) {
    current = current.endsWith(sep) ? current + part : current + sep + part;
    crumbs.push({ name: part, path: current });
  }
  return crumbs;
}

export function parentPath(path: string): string | null {
  const crumbs = pathSegments(path);
  return crumbs.length >= 2 ? crumbs[crumbs.length - 2].path : null;
}

export interface TypedPath {
  path: string;
  base: string;
  prefix: string;
}

function normalise(path: string, sep: string): string {
  let root = "";
  let rest = path;
  if (sep === "\\" && path.startsWith("\\\\")) {
    const parts = path.slice(2).split("\\");
    root = "\\\\" + parts.slice(0, 2).join("\\");
    rest = parts.slice(2).join("\\");
  } else if (DRIVE.test(path)) {
    root = path.slice(0, 2);
    rest = path.slice(2);
  } else if (path.startsWith(sep)) {
    root = "";
  }
  const trailing = rest.endsWith(sep) && rest.length > 0;
  const out: string[] = [];
  for (const part of rest.split(sep)) {
    if (part === "" || part === ".") continue;
    if (part === "..") out.pop();
    else out.push(part);
  }
  let result = root + sep + out.join(sep);
  if (trailing && out.length > 0) result += sep;
  return result;
}

export function parseTypedPath(text: string, base: string): TypedPath | null {
  let t = text.trim();
  if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.slice(1, -1);
  const bareDrive = /^[a-zA-Z]:$/.test(t);
  if (!/[\\/]/.test(t) && !bareDrive && t !== "..") return null;
  const sep = base.startsWith("/") ? "/" : "\\";
  if (sep === "\\") t = t.replaceAll("/", "\\");
  if (bareDrive) t += sep;
  else if (!t.startsWith(sep) && !DRIVE.test(t)) t = base.replace(/[\\/]+$/, "") + sep + t;
  const path = /(^|[\\/])\.\.?([\\/]|$)/.test(t) ? normalise(t, sep) : t;
  const cut = path.lastIndexOf(sep) + 1;
  return { path, base: path.slice(0, cut), prefix: path.slice(cut).toLowerCase() };
}

export interface PickerRow {
  path: string;
  name: string;
  group: string;
  entry?: DirEntry;
}

export interface PickerSource {
  // The browsed folder and, once it answered, the listing the picker holds (of the browsed
  // folder, or of a typed path's base).
  folder: string;
  listing: { path: string; entries: DirEntry[] } | null;
  favorites: string[];
  recentDirs: string[];
}

function rowName(path: string): string {
  return baseName(path) || path;
}

export function pickerRows(current: PickerSource, typed: string): PickerRow[] {
  const parsed = parseTypedPath(typed, current.folder);
  if (parsed) {
    const entries = current.listing && sameFolder(current.listing.path, parsed.base) ? current.listing.entries : [];
    const rows: PickerRow[] = entries
      .filter((e) => e.name.toLowerCase().startsWith(parsed.prefix))
      .map((e) => ({ path: e.path, name: e.name, group: "Carpetas", entry: e }));
    if (parsed.prefix === "" || rows.length === 0) rows.unshift({ path: parsed.path, name: rowName(parsed.path), group: "Ir a" });
    const same = rows.findIndex((r) => r.entry && sameFolder(r.path, parsed.path));
    if (same > 0) rows.unshift(...rows.splice(same, 1));
    return rows;
  }
  const search = typed.trim().toLowerCase();
  const shortcuts: PickerRow[] = [];
  const seen = new Set<string>();
  const pushShortcut = (path: string, group: string) => {
    const key = folderKey(path);
    if (seen.has(key)) return;
    seen.add(key);
    shortcuts.push({ path, name: rowName(path), group });
  };
  current.favorites.forEach((p) => pushShortcut(p, "Favoritas"));
  current.recentDirs.forEach((p) => pushShortcut(p, "Recientes"));
  const listed = current.listing && sameFolder(current.listing.path, current.folder) ? current.listing.entries : [];
  const inFolder = `En ${rowName(current.folder)}`;
  const entries: PickerRow[] = listed
    .filter((e) => search !== "" || !e.hidden)
    .map((e) => ({ path: e.path, name: e.name, group: inFolder, entry: e }));
  if (search === "") return [...shortcuts, ...entries];
  const found: PickerRow[] = [];
  const keys = new Set<string>();
  for (const row of [...shortcuts, ...entries]) {
    if (!row.name.toLowerCase().includes(search) || sameFolder(row.path, current.folder)) continue;
    const key = folderKey(row.path);
    if (keys.has(key)) continue;
    keys.add(key);
    found.push({ ...row, group: "Resultados" });
  }
  const rank = (r: PickerRow) => {
    const n = r.name.toLowerCase();
    return n === search ? 0 : n.startsWith(search) ? 1 : 2;
  };
  return found.map((r, i) => ({ r, i })).sort((a, b) => rank(a.r) - rank(b.r) || a.i - b.i).map((x) => x.r);
}
