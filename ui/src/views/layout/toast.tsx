import { useEffect, useState } from "preact/hooks";
import { Icon } from "../../primitives";

import type { Notice } from "../../lib/store";
export type { Notice };

export const TOAST_MS = 6000;

// One notice at a time; a newer one replaces it and starts the time again.
export function useToast(): [{ notice: Notice; serial: number } | null, (n: Notice) => void, () => void] {
  const [shown, setShown] = useState<{ notice: Notice; serial: number } | null>(null);
  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => setShown((cur) => (cur === shown ? null : cur)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [shown]);
  const show = (notice: Notice) => setShown((cur) => ({ notice, serial: (cur?.serial ?? 0) + 1 }));
  return [shown, show, () => setShown(null)];
}

export function Toast({ notice, onClose }: { notice: Notice; onClose: () => void }) {
  const error = notice.tone === "error";
  return (
    <div class={`toast toast--${error ? "error" : "info"}`} role={error ? "alert" : "status"}>
      <Icon name={error ? "alert" : "info"} />
      <span class="toast__text">{notice.text}</span>
      <button type="button" class="toast__close" aria-label="Cerrar aviso" onClick={onClose}>
        <Icon name="close" size={14} />
      </button>
    </div>
  );
}
