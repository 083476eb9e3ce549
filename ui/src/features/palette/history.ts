// The run history of a session: every command its activities ran, filtered, newest first, and
// the folder a run belongs to.

import { sameFolder } from "../../lib/paths";
import { runFailed } from "../../lib/runs";
import { isWorkspace } from "../../lib/selectors";
import type { PageState } from "../../lib/store";
import type { Activity, TermRun } from "../../lib/types";
import { runOutput } from "./search";

export interface HistoryRow {
  key: string;
  activity: Activity;
  index: number;
  run: TermRun;
}

export interface HistoryFilter {
  terminal: string | null;
  text: string;
  errorsOnly: boolean;
}

// `saved`: the runs (`id:run`) whose saved output the core found the filter's text in, beyond
// the last lines the page holds.
export function historyRows(
  s: Pick<PageState, "activities" | "order" | "outputs">,
  folder: string,
  f: HistoryFilter,
  saved: ReadonlySet<string> = new Set(),
): HistoryRow[] {
  const text = f.text.trim().toLowerCase();
  const rows: HistoryRow[] = [];
  for (const id of s.order) {
    const a = s.activities[id];
    if (!a || !sameFolder(a.folder, folder)) continue;
    if (f.terminal && a.session !== f.terminal) continue;
    (a.runs ?? []).forEach((run, index) => {
      if (f.errorsOnly && !runFailed(run)) return;
      const key = `${a.id}:${index}`;
      if (text && !run.command.toLowerCase().includes(text) && !saved.has(key) && !runOutput(s, a, index).toLowerCase().includes(text)) return;
      rows.push({ key, activity: a, index, run });
    });
  }
  return rows.sort((x, y) => (y.run.startedAt ?? 0) - (x.run.startedAt ?? 0));
}

export function historyState(run: TermRun): { text: string; error: boolean } {
  if (run.running) return { text: "En marcha", error: false };
  if (run.interrupted) return { text: "Interrumpido", error: false };
  if (run.exitCode === null || run.exitCode === undefined) return { text: "Finalizado", error: false };
  if (run.exitCode === 0) return { text: "Correcto", error: false };
  return { text: `Código ${run.exitCode}`, error: true };
}

// Where a run ran: its own folder, else the activity's start folder, else the session's folder
// when it is a folder and not a workspace.
export function runFolder(a: Activity, run: TermRun): string | null {
  return run.cwd || a.dir || (isWorkspace(a.folder) ? null : a.folder) || null;
}
