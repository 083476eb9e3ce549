// One `tool_query` answer for the current inputs: a change of any of them cancels the pending
// call and drops the answer of the earlier one, so a form never shows a reply to what it no longer
// asks.

import { useEffect, useState } from "preact/hooks";
import { api, errorText } from "../../../lib/api";
import { useToolContext } from "../operation";

export interface QueryState<T> {
  loading: boolean;
  value?: T;
  error?: string;
}

type Kept<T> = { key: string; value: T } | { key: string; error: string };

export function toolQuery<T = unknown>(cwd: string, kind: string, input = "", enabled = true, delay = 0): QueryState<T> {
  const { refresh } = useToolContext();
  const key = JSON.stringify([cwd, kind, input, refresh]);
  const [kept, setKept] = useState<Kept<T> | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const timer = setTimeout(() => {
      api.report<T>(cwd, kind, input).then(
        (value) => live && setKept({ key, value }),
        (e) => live && setKept({ key, error: errorText(e) }),
      );
    }, delay);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key, enabled, delay]);
  if (!enabled || !kept || kept.key !== key) return { loading: enabled };
  return "error" in kept ? { loading: false, error: kept.error } : { loading: false, value: kept.value };
}
