// What every store action shares: a failed command shows the core's sentence, and an action that
// needs a folder says so when there is none.

import { errorText } from "../api";
import { errorNotice, infoNotice } from "../notices";
import { getState } from "../store";

export const NO_FOLDER = "Primero crea una sesión.";

export function fail(e: unknown): void {
  errorNotice(errorText(e));
}

// Runs a command whose effect reaches the store through the events that follow it.
export async function run(call: () => Promise<unknown>): Promise<boolean> {
  try {
    await call();
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export function folderOr(folder?: string | null): string | null {
  const f = folder ?? getState().folder;
  if (!f) {
    infoNotice(NO_FOLDER);
    return null;
  }
  return f;
}
