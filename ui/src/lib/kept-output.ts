// A run's whole kept output. The app-state snapshot carries only the last part of each run's
// output, so a view that shows an output in full (a run's rows, its detail, a search hit) gets
// it here: from the record when it holds it whole, else from the core.

import { useEffect, useState } from "preact/hooks";
import { api } from "./api";
import { cameWithSnapshot } from "./store";
import type { Activity, KeptOutput } from "./types";

// Whether the record holds only the snapshot's tail of that run's output.
export function holdsOnlyTail(activity: Activity, index: number): boolean {
  const run = activity.runs[index];
  return !!run && run.truncated && cameWithSnapshot(activity);
}

// Requests of the same run share one call while it is out.
const asked = new Map<string, Promise<KeptOutput>>();

export function keptOutput(activity: Activity, index: number): Promise<KeptOutput> {
  const run = activity.runs[index];
  if (!run) return Promise.reject("Ese comando ya no está en el bloque.");
  if (!holdsOnlyTail(activity, index)) return Promise.resolve({ output: run.output, truncated: run.truncated });
  const key = `${activity.id}\u0000${index}\u0000${run.startedAt}`;
  let pending = asked.get(key);
  if (!pending) {
    pending = api.runOutput(activity.id, index).finally(() => asked.delete(key));
    asked.set(key, pending);
  }
  return pending;
}

// For a view of a run: once `shown`, a finished run whose record holds only a tail asks for its
// whole kept output, which this gives from then on; null for any other record and until it came.
export function useKeptOutput(activity: Activity, index: number, shown: boolean): KeptOutput | null {
  const run = activity.runs[index];
  const tailOnly = !!run && !run.running && holdsOnlyTail(activity, index);
  const [kept, setKept] = useState<KeptOutput | null>(null);
  useEffect(() => {
    if (!shown || !tailOnly) return;
    let current = true;
    keptOutput(activity, index).then(
      (k) => current && setKept(k),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [shown, tailOnly, activity.id, index, run?.startedAt]);
  return tailOnly ? kept : null;
}
