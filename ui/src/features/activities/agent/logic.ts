// What the agent panel shows of an activity's task, as plain values.

import { printable } from "../../../lib/printable";
import type { Activity } from "../../../lib/types";

export const TOOL_LABELS: Record<string, string> = {
  editar_archivo: "Editar archivo",
  crear_archivo: "Crear archivo",
  listar_mcp: "Consultar herramientas MCP",
  usar_mcp: "Ejecutar herramienta MCP",
  buscar_web: "Buscar en Internet",
  leer_web: "Leer página web",
};

export function toolLabel(name: string): string {
  return Object.hasOwn(TOOL_LABELS, name) ? TOOL_LABELS[name] : name;
}

// Keys come from the model: only these name a style, so no other text becomes a class.
const STYLED_KEYS = new Set(["ruta", "contenido", "antes", "despues"]);
const CONTENT_KEYS = new Set(["contenido", "antes", "despues"]);

export interface ArgLine {
  key: string;
  text: string;
  style: string | null;
}

export function argLines(args: unknown): ArgLine[] {
  if (!args || typeof args !== "object" || Array.isArray(args)) return [];
  return Object.entries(args as Record<string, unknown>).map(([key, value]) => ({
    key,
    // Contents keep their lines; every other value reads on one, and nothing reorders it.
    text: printable(`${key} · ${typeof value === "string" ? value : JSON.stringify(value)}`, CONTENT_KEYS.has(key)),
    style: STYLED_KEYS.has(key) ? `agent-arg--${key}` : null,
  }));
}

export function isActiveTask(a: Activity): boolean {
  return a.status === "interpreting" || a.status === "running";
}

export function waitsForApproval(a: Activity): boolean {
  return a.status === "awaitingConfirmation" && !!a.agent?.pending;
}

export function showsAgentPanel(a: Activity | undefined): boolean {
  const t = a?.agent;
  if (!a || !t || a.origin?.kind !== "ai" || a.explain) return false;
  return isActiveTask(a) || waitsForApproval(a) || (t.plan?.length ?? 0) > 0 || !!t.evidence;
}

export interface PlanStep {
  text: string;
  current: boolean;
  done: boolean;
}

export function planSteps(a: Activity): PlanStep[] {
  const t = a.agent;
  if (!t) return [];
  const all = a.status === "succeeded";
  return (t.plan ?? []).map((text, i) => ({
    text,
    current: i + 1 === t.step,
    done: all || i + 1 < t.step,
  }));
}

export function planSummary(a: Activity): string {
  const plan = a.agent?.plan ?? [];
  const step = a.agent?.step ?? 0;
  return `Paso ${step} de ${plan.length} · ${plan[step - 1] ?? ""}`;
}
