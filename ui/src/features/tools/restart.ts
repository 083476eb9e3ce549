// Restarting what a terminal runs: stop it, wait until the terminal is free again in the same
// folder, then run the same command there as a new block.

import { actions } from "../../lib/actions";
import { errorNotice } from "../../lib/notices";
import { sameFolder } from "../../lib/paths";
import { getState, subscribe } from "../../lib/store";

export const RESTART_LIMIT_MS = 12_000;
export const TERMINAL_CHANGED = "La terminal ha cambiado. Revisa el proceso.";
export const STILL_BUSY = "El proceso sigue ocupado. No se ha reiniciado.";

// Watches the store until the terminal is idle; the sentence that says why not otherwise.
function untilIdle(terminal: string, activity: string, folder: string | null, limitMs: number): Promise<string | null> {
  return new Promise((resolve) => {
    let done = false;
    let off = () => {};
    const finish = (why: string | null) => {
      if (done) return;
      done = true;
      off();
      clearTimeout(timer);
      resolve(why);
    };
    const check = () => {
      const t = getState().sessions[terminal];
      if (!t || (t.busy && t.busy !== activity)) return finish(TERMINAL_CHANGED);
      if (t.busy) return;
      finish(folder && t.cwd && !sameFolder(t.cwd, folder) ? TERMINAL_CHANGED : null);
    };
    const timer = setTimeout(() => finish(STILL_BUSY), limitMs);
    off = subscribe(check);
    check();
  });
}

export async function restartProcess(terminal: string, limitMs = RESTART_LIMIT_MS): Promise<boolean> {
  const s = getState();
  const t = s.sessions[terminal];
  const activity = t?.busy ? s.activities[t.busy] : undefined;
  const run = activity?.runs[activity.runs.length - 1];
  if (!t || !activity || !run?.running) return false;
  const folder = run.cwd ?? t.cwd;
  if (getState().sessions[terminal]?.busy === activity.id && !(await actions.cancelActivity(activity.id))) return false;
  const why = await untilIdle(terminal, activity.id, folder, limitMs);
  if (why) {
    errorNotice(why);
    return false;
  }
  return actions.runCommand(run.command, t.folder, terminal);
}
