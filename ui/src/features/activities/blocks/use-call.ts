import { useRef, useState } from "preact/hooks";

// A control's in-flight flag: set while its command runs, so the control stays disabled and a
// second press, even one before the next render, sends nothing.
export function useCall(): [boolean, <T>(fn: () => Promise<T>) => Promise<T | undefined>] {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const call = async <T,>(fn: () => Promise<T>) => {
    if (running.current) return undefined;
    running.current = true;
    setBusy(true);
    try {
      return await fn();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return [busy, call];
}
