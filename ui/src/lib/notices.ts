// Notices (the toast) and desktop notifications. The layout installs the toast as the sink; until
// then notices go nowhere, which is what a page without its layout can show anyway.

import { api } from "./api";
import { formatDuration } from "./format";
import { sessionName } from "./selectors";
import { getState, pageStore, type Notice } from "./store";
import { notificationsOn } from "./storage";
import type { Activity } from "./types";

export function setNoticeSink(sink: (notice: Notice) => void): void {
  pageStore.notice = sink;
}

export function showNotice(notice: Notice): void {
  try {
    pageStore.notice(notice);
  } catch {
    // A broken sink must not turn a notice into an unhandled failure of the action.
  }
}

export function errorNotice(text: string): void {
  showNotice({ tone: "error", text });
}

export function infoNotice(text: string): void {
  showNotice({ tone: "info", text });
}

function windowFocused(): boolean {
  try {
    return typeof document !== "undefined" && document.hasFocus();
  } catch {
    return false;
  }
}

function send(title: string, body: string): void {
  api.notify(title, body).catch(() => {});
}

export function notifyRunFinished(activity: Activity, run: number): void {
  const r = activity.runs[run];
  if (!r || !notificationsOn()) return;
  const state = getState();
  if ((r.durationMs ?? 0) < state.notifyAfter * 1000 || windowFocused()) return;
  const cancelled = activity.status === "cancelled";
  const title = cancelled ? "Detenido" : r.exitCode === 0 ? "Terminado" : "Falló";
  let body = `${sessionName(state, activity.folder)} · ${formatDuration(r.durationMs ?? 0)}`;
  if (!cancelled && r.exitCode !== 0 && r.exitCode !== null && r.exitCode !== undefined) body += ` · código ${r.exitCode}`;
  send(`${title}: ${r.command}`, body);
}

export function notifyWaitingInput(activity: Activity, run: number, pending: string): void {
  const r = activity.runs[run];
  if (!r || !notificationsOn() || windowFocused()) return;
  const tail = Array.from(pending.trim()).slice(-120).join("");
  send(`Esperando tu respuesta: ${r.command}`, `${sessionName(getState(), activity.folder)} · ${tail}`);
}
