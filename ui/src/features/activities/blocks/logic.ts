// What the activity strip and cards show for an activity, as plain values the views render.

import type { Activity, ActivityStatus, ErrorKind } from "../../../lib/types";

export const STATUS_LABELS: Record<ActivityStatus, string> = {
  interpreting: "Interpretando",
  awaitingConfirmation: "Esperando tu confirmación",
  running: "En curso",
  succeeded: "Completado",
  failed: "Con error",
  cancelled: "Cancelado",
  needsClarification: "Necesita aclaración",
  outOfCatalog: "Fuera del catálogo",
  declined: "No ejecutado",
};

export const KIND_LABELS: Record<ErrorKind, string> = {
  keyRejected: "Clave rechazada",
  modelNoAccess: "Sin acceso al modelo",
  quotaExhausted: "Cuota agotada",
  rateLimited: "Demasiadas peticiones",
  connection: "Problema de conexión",
  providerError: "Error del proveedor",
  invalidResponse: "Respuesta no válida",
  notConfigured: "Falta la clave",
  actionFailed: "No se pudo completar",
};

// A value the core may send in a newer form than this page knows is shown as it came.
function label(table: Record<string, string>, key: unknown): string {
  return typeof key === "string" && Object.hasOwn(table, key) ? table[key] : String(key ?? "");
}

export const statusLabel = (s: unknown) => label(STATUS_LABELS, s);
export const kindLabel = (k: unknown) => label(KIND_LABELS, k);

export type Indicator = "active" | "resting" | "ok" | "err" | "stop" | "question" | null;

export function indicatorOf(status: unknown): Indicator {
  switch (status) {
    case "interpreting":
    case "running":
      return "active";
    case "awaitingConfirmation":
      return "resting";
    case "succeeded":
      return "ok";
    case "failed":
      return "err";
    case "needsClarification":
      return "question";
    case "cancelled":
    case "outOfCatalog":
    case "declined":
      return "stop";
    default:
      return null;
  }
}

export function isActive(a: Activity): boolean {
  return a.status === "interpreting" || a.status === "running";
}

export function isBusyCard(a: Activity): boolean {
  return isActive(a) || !!a.runs[a.runs.length - 1]?.running;
}

export const isAi = (a: Activity) => a.origin?.kind === "ai";

// The edited command goes to the core only when it says something else than the proposal.
export function editedCommand(editing: boolean, text: string, proposal: string): string | null {
  return editing && text.trim() !== proposal.trim() ? text : null;
}

export const DELICATE_FALLBACK = "Es delicado porque puede borrar, sobrescribir o cambiar algo que no se deshace solo.";

// The sentence that says why a proposal is delicate: the classifier's reason as the end of a
// sentence, or as it came when it is already one.
export function delicateSentence(a: Activity): string | null {
  if (!a.delicate) return null;
  const reason = (a.delicateReason ?? "").trim();
  if (reason === "") return DELICATE_FALLBACK;
  if (/[.!?…]$/.test(reason) && /^\p{Lu}/u.test(reason)) return reason;
  return `Es delicado porque ${reason.replace(/[.]+$/, "")}.`;
}

// What the person reads before the command: the proposal's title (when it says more than the
// command itself) and its explanation, whole.
export function confirmAbout(a: Activity, proposal: string): { title: string | null; explanation: string | null; why: string | null } {
  const shown = (a.customTitle ?? a.title ?? "").trim();
  const title = shown !== "" && shown !== proposal.trim() ? shown : null;
  const explanation = a.message?.trim() ? a.message.trim() : null;
  return { title, explanation: explanation === title ? null : explanation, why: delicateSentence(a) };
}

export type StripView =
  | { kind: "thinking"; text: string }
  | { kind: "confirm" }
  | { kind: "running"; text: string }
  | { kind: "question" }
  | { kind: "read"; label: string }
  | { kind: "outcome"; tone: "err" | "done"; text: string; retry: boolean };

// The first case that applies; `proposal` is the activity's proposal line.
export function stripView(a: Activity, proposal: string | null): StripView {
  const runs = a.runs.filter((r) => r.command);
  if (a.status === "interpreting") {
    const text = a.agent?.paused
      ? "En pausa"
      : runs.length > 0
        ? "Viendo cómo ha ido…"
        : a.explain
          ? "Analizando el error…"
          : "Pensando…";
    return { kind: "thinking", text };
  }
  if (proposal !== null) return { kind: "confirm" };
  if (a.status === "running") {
    const last = a.runs[a.runs.length - 1];
    const base = last?.running ? last.command : a.action?.type === "exec" ? a.action.command : a.title;
    const step = isAi(a) && !(a.agent?.plan?.length ?? 0) && runs.length > 1 ? `Paso ${runs.length} · ` : "";
    return { kind: "running", text: step + base };
  }
  if (a.status === "needsClarification") return { kind: "question" };
  if (a.status === "awaitingConfirmation" && a.readRequest) return { kind: "read", label: a.readRequest.label };
  const failed = a.status === "failed";
  const providerFailure = failed && !!a.error?.provider;
  const text = providerFailure
    ? a.error!.message
    : a.message || (failed ? a.error?.message || "No ha salido bien." : "Hecho.");
  return {
    kind: "outcome",
    tone: failed || a.status === "outOfCatalog" ? "err" : "done",
    text,
    retry: providerFailure && isAi(a),
  };
}

export const PAGE = 30;

// The dock's paging: how many of `count` entries are shown, and the more button's k and m.
export function dockPage(count: number, size: number): { shown: number; k: number; m: number } {
  const shown = Math.min(count, size);
  const m = count - shown;
  return { shown, k: Math.min(PAGE, m), m };
}

// The page size that shows the entry at `index` (0 = oldest) of `count`.
export function sizeToShow(count: number, index: number, size: number): number {
  let s = size;
  while (count - index > s) s += PAGE;
  return s;
}
