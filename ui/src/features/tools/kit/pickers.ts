// The file and folder pickers of the forms: one item, starting in the working folder.

import { actions, fail } from "../../../lib/actions";
import { openDialog } from "../../../lib/ipc";

export async function pickPath(kind: "directory" | "file", cwd: string): Promise<string | null> {
  try {
    const chosen = await openDialog({ directory: kind === "directory", multiple: false, ...(cwd ? { defaultPath: cwd } : {}) });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    return typeof path === "string" && path !== "" ? path : null;
  } catch (e) {
    fail(e);
    return null;
  }
}

export function pickFolder(title: string, start: string): Promise<string | null> {
  return actions.pickFolder(title, start);
}
