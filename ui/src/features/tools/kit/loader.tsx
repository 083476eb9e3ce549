// A tool command's answer for one input, reloaded when the input or the panel's refresh changes;
// an answer for an earlier input is dropped.

import { printable } from "../../../lib/printable";
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { errorText } from "../../../lib/api";
import { useToolContext } from "../operation";

type Loaded<T> = { key: string; value: T } | { key: string; error: string };

export function useLoad<P, T>(load: (path: P) => Promise<T>, path: P, enabled = true): { value?: T; error?: string; loading: boolean } {
  const { refresh } = useToolContext();
  const key = JSON.stringify([path, refresh]);
  const [got, setGot] = useState<Loaded<T> | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    // The earlier value goes as soon as a new load starts.
    setGot(null);
    load(path).then(
      (value) => live && setGot({ key, value }),
      (e) => live && setGot({ key, error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [load, key, enabled]);
  if (!got || got.key !== key) return { loading: enabled };
  return "error" in got ? { loading: false, error: got.error } : { loading: false, value: got.value };
}

export function LoadFailure({ error }: { error: string }) {
  const { reload } = useToolContext();
  return (
    <div class="tool-alert" role="alert">
      <span>{printable(error, true)}</span>
      <button type="button" class="btn" onClick={reload}>
        Reintentar
      </button>
    </div>
  );
}

export function Loading({ text = "Cargando…" }: { text?: string }) {
  return (
    <p class="tool-status" role="status">
      {text}
    </p>
  );
}

export function ToolLoader<P, T>({
  load,
  path,
  content,
}: {
  load: (path: P) => Promise<T>;
  path: P;
  content: (value: T) => ComponentChildren;
}) {
  const got = useLoad(load, path);
  if (got.error !== undefined) return <LoadFailure error={got.error} />;
  if (got.loading || got.value === undefined) return <Loading />;
  return <>{content(got.value)}</>;
}
