// The search over every listed session's activities: their requests, block titles, commands and
// output lines in the page, then the saved full outputs the core finds, at most 100 hits in all.

import { folderKey } from "../../lib/paths";
import { activityTitle } from "../../lib/selectors";
import type { PageState } from "../../lib/store";
import type { Activity, OutputMatch, TermRun } from "../../lib/types";
import { findIn, hasMarks, type Matcher } from "./fold";

export const HIT_LIMIT = 100;
export const MIN_QUERY = 2;
// The saved outputs are searched once the person stops typing for this long.
export const SAVED_SEARCH_DELAY_MS = 250;

export interface SearchHit {
  key: string;
  id: string;
  // −1 for a hit on the request or the block.
  run: number;
  folder: string;
  title: string;
  where: string;
  snippet: string;
  time: number;
  line?: number;
}

type Fields = Pick<PageState, "activities" | "order" | "folders" | "outputs">;

// A character count that never ends inside a surrogate pair.
function clampStart(text: string, i: number): number {
  const c = text.charCodeAt(i);
  return i > 0 && c >= 0xdc00 && c <= 0xdfff ? i - 1 : i;
}

// The line from 60 characters before the match, 200 long, trimmed; "…" when it starts later.
export function snippet(line: string, matchAt: number): string {
  const start = clampStart(line, Math.max(0, matchAt - 60));
  const end = clampStart(line, Math.min(line.length, start + 200));
  const text = line.slice(start, end).trim();
  return start > 0 ? `…${text}` : text;
}

// Whether a finished run's output holds combining marks, found once per run record: a record
// never changes, a new one comes instead.
const marked = new WeakMap<TermRun, boolean>();
function outputMarked(run: TermRun, text: string): boolean {
  if (run.running) return true;
  let known = marked.get(run);
  if (known === undefined) marked.set(run, (known = hasMarks(text)));
  return known;
}

// The first line of `text` that holds a match, with the match's place in it.
export function firstMatchingLine(text: string, m: Matcher, isMarked = true): { line: string; at: number } | null {
  const hit = findIn(text, m, 0, isMarked);
  if (!hit) return null;
  const start = text.lastIndexOf("\n", hit[0] - 1) + 1;
  let end = text.indexOf("\n", hit[0]);
  if (end < 0) end = text.length;
  let line = text.slice(start, end);
  if (line.endsWith("\r")) line = line.slice(0, -1);
  return { line, at: hit[0] - start };
}

// What a run printed, as the page has it: its live output while it runs.
export function runOutput(s: Pick<PageState, "outputs">, a: Activity, index: number): string {
  const run = a.runs[index];
  const live = s.outputs[a.id];
  if (run?.running && live && live.run === index) return live.text + live.pending;
  return run?.output ?? "";
}

function listedKeys(folders: readonly string[]): Set<string> {
  return new Set(folders.map((f) => folderKey(f)));
}

export function pageHits(s: Fields, m: Matcher, limit = HIT_LIMIT): SearchHit[] {
  const hits: SearchHit[] = [];
  if (m.folded === "") return hits;
  const listed = listedKeys(s.folders);
  for (let i = s.order.length - 1; i >= 0 && hits.length < limit; i--) {
    const a = s.activities[s.order[i]];
    if (!a || !listed.has(folderKey(a.folder))) continue;
    const title = activityTitle(a);
    const runs = a.runs ?? [];
    const base = { id: a.id, folder: a.folder, time: a.createdAt };
    const asked = a.prompt ? firstMatchingLine(a.prompt.replace(/\s+/g, " "), m) : null;
    if (asked) {
      hits.push({ ...base, key: `${a.id}:req`, run: -1, title, where: "Petición", snippet: snippet(asked.line, asked.at) });
    } else if (runs.length === 0 && findIn(title, m)) {
      hits.push({ ...base, key: `${a.id}:block`, run: -1, title, where: "Bloque", snippet: title });
    }
    runs.forEach((run, index) => {
      const at = { ...base, run: index, title: run.command || title, time: run.startedAt || a.createdAt };
      const command = run.command ? findIn(run.command, m) : null;
      if (command) {
        hits.push({ ...at, key: `${a.id}:${index}:cmd`, where: "Comando", snippet: run.command });
        return;
      }
      const text = runOutput(s, a, index);
      const found = firstMatchingLine(text, m, outputMarked(run, text));
      if (found) {
        const where = runs.length > 1 ? `Salida de ${run.command}` : "Salida";
        hits.push({ ...at, key: `${a.id}:${index}:out`, where, snippet: snippet(found.line, found.at) });
      }
    });
  }
  return hits.slice(0, limit);
}

// The page's hits, then the saved-output lines of runs the page did not already hit.
export function mergeHits(s: Fields, page: readonly SearchHit[], saved: readonly OutputMatch[], limit = HIT_LIMIT): SearchHit[] {
  const out = page.slice(0, limit);
  const hitRuns = new Set(page.filter((h) => h.run >= 0).map((h) => `${h.id}:${h.run}`));
  const listed = listedKeys(s.folders);
  for (const match of saved) {
    if (out.length >= limit) break;
    const a = s.activities[match.id];
    if (!a || !listed.has(folderKey(a.folder)) || hitRuns.has(`${match.id}:${match.run}`)) continue;
    const run = a.runs?.[match.run];
    if (!run) continue;
    out.push({
      key: `${a.id}:${match.run}:line${match.line}`,
      id: a.id,
      run: match.run,
      folder: a.folder,
      title: run.command || activityTitle(a),
      where: `Salida completa · línea ${match.line}`,
      snippet: match.text,
      time: run.startedAt || a.createdAt,
      line: match.line,
    });
  }
  return out;
}
