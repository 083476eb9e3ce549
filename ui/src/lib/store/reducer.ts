// Merging every activity event into the store. Events for unknown activities or terminals
// change nothing.

import { sameFolder } from "../paths";
import { isPlainObject } from "../storage";
import type { EngineEvent, TermRun, Activity } from "../types";
import { mergeLiveOutput } from "./live-output";
import { isActivity, isSession } from "./snapshot";
import { pageStore, setState, type PageState } from "./state";

// Copies for maps of thousands of ids: V8 keeps such objects in dictionary mode, where object
// spread is about three times slower than a plain loop (bench/page_store.bench.ts).
function put<T>(m: Record<string, T>, key: string, value: T): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k in m) out[k] = m[k];
  out[key] = value;
  return out;
}

function without<T>(m: Record<string, T>, key: string): Record<string, T> {
  const out: Record<string, T> = {};
  for (const k in m) if (k !== key) out[k] = m[k];
  return out;
}

function finishedRuns(prev: Activity | undefined, next: Activity): number[] {
  if (!prev || !Array.isArray(prev.runs)) return [];
  const done: number[] = [];
  next.runs.forEach((r: TermRun, i) => {
    const before = prev.runs[i];
    if (before && before.running && !r.running && before.startedAt === r.startedAt) done.push(i);
  });
  return done;
}

const RECENT_DIRS_LIMIT = 15;

export function applyEvent(raw: EngineEvent | unknown): void {
  if (!isPlainObject(raw)) return;
  const ev = raw as EngineEvent;
  const s = pageStore.state;
  switch (ev.kind) {
    case "snapshot": {
      const a = ev.activity;
      if (!isActivity(a)) return;
      const prev = s.activities[a.id];
      const done = finishedRuns(prev, a);
      const live = s.outputs[a.id];
      const liveRun = live ? a.runs[live.run] : undefined;
      const outputs = liveRun && !liveRun.running ? without(s.outputs, a.id) : s.outputs;
      setState({
        activities: put(s.activities, a.id, a),
        order: prev ? s.order : [...s.order, a.id],
        outputs,
      });
      for (const run of done) {
        try {
          pageStore.runFinished(a, run);
        } catch {
          // A notification must not stop the store from taking later events.
        }
      }
      return;
    }
    case "removed": {
      if (typeof ev.id !== "string" || !(ev.id in s.activities)) return;
      setState({
        activities: without(s.activities, ev.id),
        outputs: without(s.outputs, ev.id),
        order: s.order.filter((id) => id !== ev.id),
      });
      return;
    }
    case "session": {
      const x = ev.session;
      if (!isSession(x)) return;
      const prev = s.sessions[x.id];
      const part: Partial<PageState> = { sessions: put(s.sessions, x.id, x) };
      const was = prev?.cwd;
      if (x.cwd && was && !sameFolder(x.cwd, was)) {
        part.recentDirs = [x.cwd, was, ...s.recentDirs.filter((d) => d !== x.cwd && d !== was)].slice(
          0,
          RECENT_DIRS_LIMIT,
        );
        part.previousDirs = { ...s.previousDirs, [x.id]: was };
      }
      setState(part);
      return;
    }
    case "sessionClosed": {
      const id = ev.id;
      if (typeof id !== "string" || !(id in s.sessions)) return;
      delete s.drafts[`${id}:cmd`];
      delete s.drafts[`${id}:ai`];
      delete s.drafts[`${id}:tools`];
      const focusTerm: Record<string, string> = {};
      const pairTerm: Record<string, string> = {};
      for (const [folder, t] of Object.entries(s.focusTerm)) {
        if (t !== id) focusTerm[folder] = t;
        else if (s.pairTerm[folder] && s.pairTerm[folder] !== id) focusTerm[folder] = s.pairTerm[folder];
      }
      for (const [folder, t] of Object.entries(s.pairTerm)) {
        if (t === id) continue;
        // The pair that took the closed terminal's focus is no longer a pair.
        if (s.focusTerm[folder] === id) continue;
        pairTerm[folder] = t;
      }
      setState({
        sessions: without(s.sessions, id),
        focusTerm,
        pairTerm,
        previousDirs: without(s.previousDirs, id),
      });
      return;
    }
    case "output": {
      const a = s.activities[ev.id];
      if (!a || typeof ev.run !== "number") return;
      const run = a.runs[ev.run];
      if (run && !run.running) return;
      setState({
        outputs: put(s.outputs, ev.id, mergeLiveOutput(s.outputs[ev.id], ev.run, String(ev.text ?? ""), String(ev.pending ?? ""), ev.cut === true)),
      });
      return;
    }
    default:
      return;
  }
}
