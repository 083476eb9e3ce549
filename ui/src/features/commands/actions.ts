// The saved commands' own operations: their order, their deletion and the aside's fold.

import "./state";
import { fail } from "../../lib/actions";
import { api } from "../../lib/api";
import { STORAGE_KEYS, writeJson } from "../../lib/storage";
import { getState, setState } from "../../lib/store";

export function setCommandsOpen(open: boolean): void {
  writeJson(STORAGE_KEYS.commandsOpen, open);
  setState({ commandsOpen: open });
}

export async function deleteCommand(id: string): Promise<boolean> {
  try {
    setState({ commands: await api.deleteCommand(id) });
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export async function moveCommand(id: string, delta: number): Promise<void> {
  try {
    setState({ commands: await api.moveCommand(id, delta) });
  } catch (e) {
    fail(e);
  }
}

export async function moveCommandTo(id: string, otherId: string): Promise<void> {
  const list = getState().commands;
  const from = list.findIndex((c) => c.id === id);
  const to = list.findIndex((c) => c.id === otherId);
  if (from < 0 || to < 0) return;
  await moveCommand(id, to - from);
}
