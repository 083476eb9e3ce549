// The arithmetic of the result views, apart from the markup so it can be checked by tables.

import { countOf, formatBytes, formatDuration, formatNumber } from "../../../lib/format";
import { relativePath } from "../../../lib/paths";
import type { GitChange, GitRepoStatus, LargeFilesResult } from "../../../lib/types";

// ---- largest files ----

export const LIMIT_CHOICES = [10, 25, 50] as const;

export function limitOptions(limit: number): number[] {
  const all: number[] = [...LIMIT_CHOICES];
  if (Number.isInteger(limit) && limit > 0 && !all.includes(limit)) all.push(limit);
  return all.sort((a, b) => a - b);
}

// Width of a file's bar in percent of the largest file's; a 0-byte largest file counts as 1 byte
// so every bar gets the minimum rather than a division by zero.
export function barPercent(size: number, largest: number): number {
  const base = largest > 0 ? largest : 1;
  return Math.min(100, Math.max(3, (size / base) * 100));
}

export function fileFolder(root: string, parent: string): string {
  const rel = relativePath(root, parent);
  return rel === "." ? "En la carpeta principal" : rel;
}

export function scannedLine(r: LargeFilesResult): string {
  const base =
    `Revisados ${countOf(r.scannedFiles, "archivo", "archivos")} en ${countOf(r.scannedDirs, "carpeta", "carpetas")} ` +
    `(${formatBytes(r.totalBytes)}) en ${formatDuration(r.durationMs)}.`;
  return r.symlinksSkipped > 0
    ? `${base} ${r.symlinksSkipped === 1 ? "Se omitió 1 enlace" : `Se omitieron ${formatNumber(r.symlinksSkipped)} enlaces`} para evitar bucles.`
    : base;
}

export function rootNote(r: LargeFilesResult): string {
  return r.hideTechnical && r.hiddenDirs > 0
    ? ` · sin ${countOf(r.hiddenDirs, "carpeta técnica", "carpetas técnicas")} (node_modules, .git, target…)`
    : "";
}

// ---- git ----

export type GitKind = "conflicted" | "staged" | "unstaged" | "untracked";
export type Tone = "danger" | "ok" | "warn" | "accent";

export interface GroupRule {
  kind: GitKind;
  title: string;
  tone: Tone;
  bulk: string | null;
  // What the bulk and per-file buttons do to the paths.
  op: "stage" | "unstage";
}

export const GIT_GROUPS: readonly GroupRule[] = [
  { kind: "conflicted", title: "Con conflictos", tone: "danger", bulk: null, op: "stage" },
  { kind: "staged", title: "Preparados para guardar", tone: "ok", bulk: "Quitar todos", op: "unstage" },
  { kind: "unstaged", title: "Cambios sin preparar", tone: "warn", bulk: "Preparar todos", op: "stage" },
  { kind: "untracked", title: "Archivos nuevos", tone: "accent", bulk: "Preparar todos", op: "stage" },
];

export function groupRule(kind: GitKind): GroupRule {
  return GIT_GROUPS.find((g) => g.kind === kind)!;
}

// The groups a repository shows, in display order; an empty group is absent. `omitted` counts the
// changes the core left out of a long list.
export function shownGroups(r: GitRepoStatus): { rule: GroupRule; items: GitChange[]; omitted: number }[] {
  if (r.clean) return [];
  return GIT_GROUPS.map((rule) => {
    const omitted = r[`${rule.kind}Omitted`];
    return {
      rule,
      items: Array.isArray(r[rule.kind]) ? r[rule.kind] : [],
      omitted: typeof omitted === "number" && omitted > 0 ? omitted : 0,
    };
  }).filter((g) => g.items.length > 0);
}

// The line under a list the core cut: "y 3000 más".
export function omittedLine(omitted: number): string | null {
  return omitted > 0 ? `y ${formatNumber(omitted)} más` : null;
}

export function pushLabel(ahead: number): string {
  return ahead > 0 ? `Subir cambios (push) · ${formatNumber(ahead)}` : "Subir cambios (push)";
}

// ---- diff paging ----

export const PAGE_CHARS = 8192;
export const PAGE_LINES = 100;

export type DiffStyle = "plain" | "add" | "del" | "hunk";

export interface Segment {
  style: DiffStyle;
  text: string;
}

const HEADERS = ["diff --git", "index ", "--- ", "+++ "];

function styleOf(line: string, patch: boolean): DiffStyle {
  if (!patch) return "plain";
  if (line.startsWith("+")) return "add";
  if (line.startsWith("-")) return "del";
  if (line.startsWith("@@")) return "hunk";
  return "plain";
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

// Splits a text into pages of styled segments. Lengths are UTF-16 units, as the page counts them;
// a cut that would fall between the halves of a surrogate pair takes the low half too.
export function diffPages(text: string, patch: boolean): Segment[][] {
  if (text === "") return [];
  let lines = text.split("\n");
  // The line feed that ends the last line starts no further line: a text of 100 lines that ends
  // with a line feed is 100 lines, not 101.
  if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
  if (patch && text.startsWith("diff --git ")) {
    const hunk = lines.findIndex((l) => l.startsWith("@@"));
    const end = hunk < 0 ? lines.length : hunk;
    lines = lines.filter((l, i) => i >= end || !HEADERS.some((h) => l.startsWith(h)));
  }
  const pages: Segment[][] = [];
  let page: Segment[] = [];
  let chars = 0;
  let complete = 0;
  for (const raw of lines) {
    const line = raw + "\n";
    const style = styleOf(raw, patch);
    let at = 0;
    while (at < line.length) {
      if (chars >= PAGE_CHARS || complete >= PAGE_LINES) {
        pages.push(page);
        page = [];
        chars = 0;
        complete = 0;
      }
      let take = Math.min(line.length - at, PAGE_CHARS - chars);
      if (at + take < line.length && isLowSurrogate(line.charCodeAt(at + take))) take += 1;
      const piece = line.slice(at, at + take);
      const last = page[page.length - 1];
      if (last && last.style === style) last.text += piece;
      else page.push({ style, text: piece });
      chars += take;
      at += take;
    }
    complete += 1;
  }
  if (page.length > 0) pages.push(page);
  return pages;
}
