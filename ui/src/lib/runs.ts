// A run's status tag and the other small texts of a run row.

import type { Activity, Interactive, TermRun } from "./types";

export type Tone = "tint" | "warn" | "ok" | "err" | "none";

export function runStatus(activity: Activity, index: number): { text: string; tone: Tone } {
  const run = activity.runs[index];
  if (run.running) return { text: "En ejecución", tone: "tint" };
  if (run.interrupted) return { text: "Interrumpido al cerrar Tevask", tone: "warn" };
  if (runStopped(activity, index)) return { text: "Detenido", tone: "none" };
  if (run.exitCode === 0) return { text: "Correcto", tone: "ok" };
  if (run.exitCode === null || run.exitCode === undefined) return { text: "Sin seguimiento", tone: "none" };
  return { text: `Código ${run.exitCode}`, tone: "err" };
}

export function runFailed(run: TermRun): boolean {
  return run.exitCode !== null && run.exitCode !== undefined && run.exitCode !== 0;
}

// A run the person stopped: the last run of a cancelled activity, whatever code the interrupt
// left it (130 after Ctrl+C). It reads "Detenido" and is no failure to explain.
export function runStopped(activity: Activity, index: number): boolean {
  return activity.status === "cancelled" && index === activity.runs.length - 1 && !activity.runs[index]?.running;
}

// A finished run that failed on its own, not because the person stopped it.
export function runFailedIn(activity: Activity, index: number): boolean {
  const run = activity.runs[index];
  return !!run && !run.running && runFailed(run) && !runStopped(activity, index);
}

export const INTERACTIVE_LABELS: Record<Interactive["kind"], string> = {
  remote: "Sesión remota",
  shell: "Shell",
  repl: "Intérprete",
  screen: "Pantalla completa",
};

export function skippedText(lines: string[]): string {
  return lines.length === 1
    ? "Como este falló, no se ejecutó la línea siguiente:"
    : `Como este falló, no se ejecutaron las ${lines.length} líneas siguientes:`;
}

// Whether a finished git command may have changed the branch shown elsewhere.
export function changesBranch(command: string): boolean {
  return /(?<![\p{L}\p{N}_-])git\s+(?:switch|checkout|branch|init)(?![\p{L}\p{N}_-])/iu.test(command);
}
