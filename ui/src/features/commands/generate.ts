// What the editor sends to the AI and makes of its answer.

import { trimSpace } from "../../lib/placeholders";
import type { ActivityError } from "../../lib/types";

export const MAX_ANSWERS = 3;

export interface Answer {
  question: string;
  answer: string;
}

export type Generated =
  | { kind: "command"; title: string; command: string; explanation: string; destructive: boolean }
  | { kind: "clarify"; question: string }
  | { kind: "failed"; message: string };

// The description, then each question of the AI with the person's answer.
export function generationText(description: string, answers: readonly Answer[]): string {
  return [
    trimSpace(description),
    ...answers.map((a) => `Pregunta de Tevask: ${a.question}\nRespuesta del usuario: ${a.answer}`),
  ].join("\n");
}

const str = (v: unknown): v is string => typeof v === "string";

// The core's result, read without trusting its shape; null when it is none of the three.
export function readGenerated(raw: unknown): Generated | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  switch (r.kind) {
    case "command":
      if (!str(r.command) || !str(r.title)) return null;
      return {
        kind: "command",
        title: r.title,
        command: r.command,
        explanation: str(r.explanation) ? r.explanation : "",
        destructive: r.destructive === true,
      };
    case "clarify":
      return str(r.question) ? { kind: "clarify", question: r.question } : null;
    case "failed": {
      const e = r.error as Partial<ActivityError> | undefined;
      return { kind: "failed", message: e && str(e.message) && e.message ? e.message : "No se pudo generar el comando." };
    }
    default:
      return null;
  }
}

// The AI's title follows what the command now does: it replaces an empty one, the one it proposed
// before and the one the command was saved with, never one the person typed in this editor.
export function nextTitle(current: string, typed: boolean, proposed: string): string {
  return typed && trimSpace(current) !== "" ? current : proposed;
}
