// Path rules of the page. A folder key compares folders the way the core does on the platform it
// runs on: Windows folds case and separators; Linux file systems are case-sensitive and "\" is an
// ordinary character there, so only white space and trailing "/" go.

import type { Platform } from "./types";

let currentPlatform: Platform = "linux";

// The store sets this from the snapshot; helpers that take no platform argument follow it.
export function setPathPlatform(platform: Platform): void {
  currentPlatform = platform;
}

export function pathPlatform(): Platform {
  return currentPlatform;
}

export function folderKey(path: string, platform: Platform = currentPlatform): string {
  let key = (path ?? "").trim();
  if (platform === "windows") {
    if (/^\\\\\?\\unc\\/i.test(key)) key = "\\\\" + key.slice(8);
    else if (key.startsWith("\\\\?\\")) key = key.slice(4);
    key = key.replaceAll("/", "\\").toLowerCase();
    return key.replace(/[\\/]+$/, "");
  }
  if (platform !== "linux") return key.replace(/[\\/]+$/, "");
  if (/^\/+$/.test(key)) return "/";
  return key.replace(/\/+$/, "");
}

export function sameFolder(a: string | null | undefined, b: string | null | undefined, platform: Platform = currentPlatform): boolean {
  if (!a || !b) return false;
  const ka = folderKey(a, platform);
  const kb = folderKey(b, platform);
  return ka !== "" && ka === kb;
}

// Whether `path` lies strictly inside `folder`, by folder keys.
export function isInside(folder: string, path: string, platform: Platform = currentPlatform): boolean {
  const f = folderKey(folder, platform);
  const p = folderKey(path, platform);
  if (!f || !p || f === p) return false;
  const sep = platform === "windows" ? "\\" : "/";
  const prefix = f.endsWith(sep) ? f : f + sep;
  return p.startsWith(prefix);
}

function stripTrailingSeparators(path: string): string {
  return path.replace(/[\\/]+$/, "");
}

// Case and "\" are folded only where the platform's file names fold them; on Linux "/Web" and
// "/web" are two folders.
export function relativePath(root: string, path: string, platform: Platform = currentPlatform): string {
  const r = stripTrailingSeparators(root);
  const p = stripTrailingSeparators(path);
  const norm = (s: string) =>
    platform === "linux" ? s : platform === "windows" ? s.replaceAll("\\", "/").toLowerCase() : s.toLowerCase();
  const nr = norm(r);
  const np = norm(p);
  if (nr === np) return ".";
  if (np.startsWith(nr + "/")) return p.slice(r.length + 1);
  return path;
}

export function joinPath(root: string, rest: string, platform: Platform = currentPlatform): string {
  const windows = platform === "windows";
  const sep = windows ? "\\" : "/";
  const tail = windows ? rest.replaceAll("/", "\\") : rest;
  return stripTrailingSeparators(root) + sep + tail;
}

export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : path;
}
