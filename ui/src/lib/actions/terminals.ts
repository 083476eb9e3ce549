// A session's terminals as every feature reaches them: opening, closing, focusing, pairing,
// restoring the saved ones and going to one.

import { api } from "../api";
import { focusedTerminal } from "../selectors";
import { getState, setState, type PageState } from "../store";
import type { Session } from "../types";
import { infoNotice } from "../notices";
import { fail, folderOr, run } from "./act";
import { ensureFolder } from "./folders";
import { focusComposer } from "./requests";

const restoring = new Map<string, Promise<void>>();

export function addSession(session: Session): void {
  const s = getState();
  if (session && typeof session.id === "string" && !(session.id in s.sessions)) {
    setState({ sessions: { ...s.sessions, [session.id]: session } });
  }
}

export async function newTerminal(focus = true, folderArg?: string | null, cwd?: string | null): Promise<string | null> {
  const folder = folderOr(folderArg);
  if (!folder) return null;
  try {
    const session = await api.openSession(folder, cwd ?? null);
    addSession(session);
    if (focus) {
      focusTerminal(folder, session.id);
      focusComposer();
    }
    return session.id;
  } catch (e) {
    fail(e);
    return null;
  }
}

export const closeSession = (id: string) => run(() => api.closeSession(id));

// One restore per folder at a time: a second call joins the one in flight.
export function restoreSessions(folder: string): Promise<void> {
  const running = restoring.get(folder);
  if (running) return running;
  const p = (async () => {
    try {
      const saved = await api.restoreSessions(folder);
      const s = getState();
      const live = (id: string) => id in s.sessions;
      const { [folder]: _, ...unopened } = s.unopened;
      const resting = (Array.isArray(saved) ? saved : []).filter((x) => x && typeof x.id === "string" && x.id && !live(x.id));
      setState({ unopened, sleeping: { ...s.sleeping, [folder]: resting } });
    } catch (e) {
      fail(e);
    } finally {
      restoring.delete(folder);
    }
  })();
  restoring.set(folder, p);
  return p;
}

export async function openSavedTerminal(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  await restoreSessions(folder);
  if ((getState().sleeping[folder] ?? []).some((x) => x.id === id)) {
    await resumeTerminal(folder, id);
  } else {
    focusTerminal(folder, id);
    focusComposer();
  }
}

export async function resumeTerminal(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  try {
    const session = await api.resumeTerminal(folder, id);
    const s = getState();
    setState({ sleeping: { ...s.sleeping, [folder]: (s.sleeping[folder] ?? []).filter((x) => x.id !== id) } });
    addSession(session);
    focusTerminal(folder, session.id);
    focusComposer();
  } catch (e) {
    fail(e);
  }
}

export function focusTerminal(folder: string, id: string): void {
  const s = getState();
  const before = focusedTerminal(s, folder)?.id;
  const part: Partial<PageState> = { focusTerm: { ...s.focusTerm, [folder]: id } };
  if (s.pairTerm[folder] === id) {
    if (before && before !== id) part.pairTerm = { ...s.pairTerm, [folder]: before };
    else {
      const { [folder]: _, ...rest } = s.pairTerm;
      part.pairTerm = rest;
    }
  }
  setState(part);
}

export async function togglePair(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  const s = getState();
  const { [folder]: current, ...rest } = s.pairTerm;
  if (current === id || focusedTerminal(s, folder)?.id === id) setState({ pairTerm: rest });
  else setState({ pairTerm: { ...rest, [folder]: id } });
}

export async function splitTerminal(folder: string): Promise<void> {
  const s = getState();
  if (s.pairTerm[folder]) {
    const { [folder]: _, ...rest } = s.pairTerm;
    setState({ pairTerm: rest });
    return;
  }
  const before = focusedTerminal(s, folder)?.id;
  const id = await newTerminal(true, folder);
  if (id && before && before !== id) setState((x) => ({ pairTerm: { ...x.pairTerm, [folder]: before } }));
}

// Opens a terminal's session when needed and, while the terminal is still open, gives it and the
// composer the focus (the palette and the work dialogs go to a terminal this way).
export async function showTerminal(folder: string, id: string): Promise<void> {
  if (!(await ensureFolder(folder))) return;
  if (!(id in getState().sessions)) return;
  focusTerminal(folder, id);
  focusComposer();
}

// Goes to a terminal from anywhere (an activity card, the palette): it becomes the focused one and
// its card flashes.
export function goToTerminal(folder: string, id: string): void {
  focusTerminal(folder, id);
  setState((s) => ({ reveal: { id: `term:${id}`, tick: (s.reveal?.tick ?? 0) + 1 } }));
}

// Moves a terminal to another folder; a busy one is left alone and a new terminal opens there.
export async function cdTerminal(id: string, dir: string): Promise<boolean> {
  try {
    await api.cdTerminal(id, dir);
    return true;
  } catch (e) {
    const t = getState().sessions[id];
    if (t?.busy) {
      await newTerminal(true, t.folder, dir);
      infoNotice("Esa terminal estaba ocupada: se ha abierto otra en esa carpeta.");
      return true;
    }
    fail(e);
    return false;
  }
}

export function resetTerminalRequests(): void {
  restoring.clear();
}
