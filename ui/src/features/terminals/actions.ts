// Operations that only the terminal cards and the terminal shortcuts offer.

import { actions, fail } from "../../lib/actions";
import { api } from "../../lib/api";
import { focusedTerminal, folderTerminals } from "../../lib/selectors";
import { getState, setState } from "../../lib/store";

export async function renameTerminal(id: string, name: string): Promise<void> {
  try {
    const session = await api.renameTerminal(id, name);
    setState((s) => ({ sessions: { ...s.sessions, [session.id]: session } }));
  } catch (e) {
    fail(e);
  }
}

export function cycleTerminal(back = false): void {
  const s = getState();
  const folder = s.folder;
  const terms = folderTerminals(s, folder);
  if (!folder || terms.length < 2) return;
  const at = terms.findIndex((t) => t.id === focusedTerminal(s, folder)?.id);
  const next = terms[(at + (back ? -1 : 1) + terms.length) % terms.length];
  actions.focusTerminal(folder, next.id);
  actions.focusComposer();
}
