// Starting, answering and stopping what an activity runs: typed and saved commands, catalog
// actions, confirmations, clarifications, failure explanations.

import { api } from "../api";
import { infoNotice } from "../notices";
import { sameFolder } from "../paths";
import { placeholdersOf } from "../placeholders";
import { missingProgram, missingProgramText } from "../programs";
import { focusedTerminal, isWorkspace, runTarget } from "../selectors";
import { getState, setState } from "../store";
import type { Action, Activity, ProviderId } from "../types";
import { fail, folderOr, run } from "./act";
import { addSession, focusTerminal } from "./terminals";

// The terminal a typed command runs in; a thrown string is the sentence to show.
export async function pickRunTerminal(folder: string): Promise<string | null> {
  const s = getState();
  const focused = focusedTerminal(s, folder);
  if (!focused) {
    if (isWorkspace(folder)) throw "Espera a que se abra la terminal.";
    return null;
  }
  const target = runTarget(s, folder);
  if (target) return target.id;
  if (!focused.cwd) throw "Espera a que la terminal indique su directorio.";
  const opened = await api.openSession(folder, focused.cwd);
  if (opened.shell && focused.shell && opened.shell !== focused.shell) {
    addSession(opened);
    throw "El intérprete de la nueva terminal ha cambiado. Revisa el comando.";
  }
  addSession(opened);
  return opened.id;
}

async function launch(
  action: Action,
  values: Record<string, string> | null,
  folderArg: string | null | undefined,
  terminal: string | null | undefined,
): Promise<boolean> {
  const folder = folderOr(folderArg);
  if (!folder) return false;
  try {
    const s = getState();
    const given = terminal ? s.sessions[terminal] : undefined;
    const expected = (terminal ? given?.cwd : focusedTerminal(s, folder)?.cwd) ?? null;
    const target = terminal ?? (await pickRunTerminal(folder));
    const result: Activity = await api.startAction(folder, action, values, target, expected);
    if (result && result.status === "failed" && (!result.runs || result.runs.length === 0)) {
      throw result.error?.message || "No se pudo iniciar el comando.";
    }
    if (!terminal && result?.session && focusedTerminal(getState(), folder)?.id !== result.session) {
      focusTerminal(folder, result.session);
    }
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export function runCommand(command: string, folder?: string | null, terminal?: string | null): Promise<boolean> {
  return launch({ type: "exec", command }, null, folder, terminal);
}

export const relaunch = runCommand;

export function hasPlaceholders(command: string): boolean {
  return placeholdersOf(command).length > 0;
}

export async function runSavedCommand(
  id: string,
  values?: Record<string, string> | null,
  folder?: string | null,
  terminal?: string | null,
): Promise<boolean> {
  const saved = getState().commands.find((c) => c.id === id);
  if (!values && saved && hasPlaceholders(saved.command)) {
    setState({ paramsFor: id });
    return false;
  }
  if (saved && getState().platform !== "windows") {
    const f = folder ?? getState().folder ?? "";
    const where = focusedTerminal(getState(), f)?.cwd ?? f;
    const missing = await missingProgram(where, saved.command);
    if (missing) {
      infoNotice(missingProgramText(missing));
      return false;
    }
  }
  return launch({ type: "runCommand", id }, values ?? null, folder, terminal);
}

export async function startCatalogAction(action: Action): Promise<boolean> {
  const folder = folderOr();
  if (!folder) return false;
  const terminal = focusedTerminal(getState(), folder)?.id ?? null;
  return run(() => api.startAction(folder, action, null, terminal));
}

export function modelOf(provider: ProviderId | null): string {
  return getState().providers.find((p) => p.id === provider)?.model ?? "";
}

export const cancelActivity = (id: string) => run(() => api.cancelActivity(id));

export function confirmActivity(id: string, command: string | null = null, trust = false): Promise<boolean> {
  return run(() => api.confirmActivity(id, command, trust));
}

export const declineActivity = (id: string) => run(() => api.declineActivity(id));

export async function answerClarification(id: string, answer: string): Promise<boolean> {
  const provider = getState().activeProvider;
  if (!provider) {
    infoNotice("Configura una IA en Ajustes para responder.");
    return false;
  }
  return run(() => api.answerClarification(id, answer, provider, modelOf(provider)));
}

export async function explainFailure(id: string, runIndex: number): Promise<void> {
  const provider = getState().activeProvider;
  if (!provider) {
    infoNotice("Configura una IA en Ajustes para que explique el error.");
    return;
  }
  try {
    const a = await api.explainFailure(id, runIndex, provider, modelOf(provider));
    requestAnimationFrame(() => {
      document.getElementById(`card-${a.id}`)?.scrollIntoView({ block: "end", behavior: "smooth" });
    });
  } catch (e) {
    fail(e);
  }
}

export const clearFolder = (folder: string) => run(() => api.clearFolder(folder));

export const OUTPUT_IN_PAGE = "El escritorio no pudo abrir la salida en otra aplicación, así que aquí la tienes entera.";

// The desktop's application for the kept log; when there is none (or it fails), the whole kept
// output in the page's own view, so the person never ends on the desktop's error.
export async function openOutput(id: string, runIndex: number): Promise<boolean> {
  try {
    await api.openOutput(id, runIndex);
    return true;
  } catch (e) {
    let kept: Awaited<ReturnType<typeof api.runOutput>>;
    try {
      kept = await api.runOutput(id, runIndex);
    } catch {
      fail(e);
      return false;
    }
    const command = getState().activities[id]?.runs[runIndex]?.command ?? "";
    setState({ outputSheet: { command, text: kept.output, truncated: kept.truncated, note: OUTPUT_IN_PAGE } });
    return true;
  }
}

export async function toggleAutostart(folder: string, command: string): Promise<void> {
  const on = !getState().autostart.some((a) => sameFolder(a.folder, folder) && a.command === command);
  try {
    setState({ autostart: await api.setAutostart(folder, command, on) });
    infoNotice(on ? "Se volverá a lanzar al abrir Tevask si estaba en marcha." : "Ya no se relanzará al abrir Tevask.");
  } catch (e) {
    fail(e);
  }
}

export function markStripSeen(folder: string, id: string): void {
  setState((s) => ({ stripSeen: { ...s.stripSeen, [folder]: id } }));
}
