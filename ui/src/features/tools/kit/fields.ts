// Remembered form fields: one map for the whole page, kept in memory only, most recently written
// last. A form opened again for the same folder, terminal, working folder and tool finds its
// fields as it left them while they are among the 200 most recent.

import { useEffect, useState } from "preact/hooks";
import { useToolContext } from "../operation";

export const FIELD_LIMIT = 200;
const fields = new Map<string, unknown>();

export function fieldKey(scope: string, key: string): string {
  return JSON.stringify([scope, key]);
}

export function rememberField(key: string, value: unknown): void {
  fields.delete(key);
  fields.set(key, value);
  while (fields.size > FIELD_LIMIT) {
    const oldest = fields.keys().next().value as string;
    fields.delete(oldest);
  }
}

export function recallField(key: string): { value: unknown } | undefined {
  return fields.has(key) ? { value: fields.get(key) } : undefined;
}

// For tests: a fresh page.
export function forgetFields(): void {
  fields.clear();
}

export function toolField<T>(key: string, initial: T, remembered = true): [T, (value: T) => void] {
  const { scope } = useToolContext();
  const keep = remembered && scope !== "";
  const k = fieldKey(scope, key);
  const [value, setValue] = useState<T>(() => {
    const found = keep ? recallField(k) : undefined;
    return found ? (found.value as T) : initial;
  });
  // Written when the form is shown, so a field only looked at counts as recent too.
  useEffect(() => {
    if (keep) rememberField(k, value);
  }, [k]);
  const set = (next: T) => {
    setValue(next);
    if (keep) rememberField(k, next);
  };
  return [value, set];
}
