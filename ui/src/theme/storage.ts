// The two appearance keys are read before the page core exists (the boot script mirrors them), so
// they are guarded here: a storage that throws reads as absent and drops writes.
export function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage full or refused: the choice still applies for this page's life */
  }
}
