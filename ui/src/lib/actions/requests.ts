// Requests one screen makes of another through the store: focus or fill the composer, open a
// dialog or the saved-command editor; and the few system services any view uses.

import { api } from "../api";
import { errorNotice, infoNotice } from "../notices";
import { setState } from "../store";
import { run } from "./act";

export function focusComposer(keepTools = false): void {
  setState((s) => ({ composerFocusTick: s.composerFocusTick + 1, composerFocusKeepsTools: keepTools }));
}

export function setComposerDraft(text: string, mode: "ai" | "cmd"): void {
  setState({ composerDraft: { text, mode } });
}

export function insertInComposer(text: string): void {
  setState((s) => ({ composerInsert: { text, tick: (s.composerInsert?.tick ?? 0) + 1 } }));
}

export function attachRun(id: string, runIndex: number, label: string): void {
  setState({ composerAttach: { id, run: runIndex, label } });
  setComposerDraft("", "ai");
}

export function openSettings(section?: string | null): void {
  setState({ settingsOpen: true, settingsFocus: section ?? null });
}

export function editCommand(id: string | null): void {
  setState({ commandEditor: { id } });
}

export function saveAsCommand(command: string, title?: string | null): void {
  const given = title?.trim();
  const chars = Array.from(command);
  const base = given || (chars.length > 40 ? chars.slice(0, 40).join("") + "…" : command);
  setState({ commandEditor: { id: null, draft: { title: Array.from(base).slice(0, 60).join(""), command } } });
}

export async function copyText(text: string, what: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    infoNotice(`${what} copiado.`);
  } catch {
    errorNotice("No se pudo copiar al portapapeles.");
  }
}

export const revealPath = (path: string) => run(() => api.revealPath(path));

export const openLocalUrl = (url: string) => run(() => api.openLocalUrl(url));
