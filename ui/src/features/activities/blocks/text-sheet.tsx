// An AI activity's words in full: the answer the strip cuts to one line, a question it asked, a
// finished task's summary. Opened from the strip and from a search hit that names the activity.

import { formatClock } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import { setState, useStore } from "../../../lib/store";
import type { Activity } from "../../../lib/types";
import { Sheet } from "../../../primitives";

const close = () => setState({ workDialog: null });

export function openActivityText(id: string): void {
  setState({ workDialog: { kind: "activity", id } });
}

// What the sheet says of the activity: the answer, the question, or the error, in that order.
export function activityText(a: Activity): { heading: string; text: string } {
  if (a.status === "needsClarification") return { heading: "Pregunta de la IA", text: a.message ?? "" };
  if (a.status === "failed") return { heading: "No ha salido bien", text: a.error?.message || a.message || "No ha salido bien." };
  return { heading: a.agent ? "Resumen de la tarea" : "Respuesta de la IA", text: a.message || "Hecho." };
}

export function ActivityTextSheet() {
  const id = useStore((s) => (s.workDialog?.kind === "activity" ? s.workDialog.id : null));
  const a = useStore((s) => (id ? s.activities[id] : undefined));
  if (!id) return null;
  if (!a) return null;
  const { heading, text } = activityText(a);
  const commands = a.runs.filter((r) => r.command);
  return (
    <Sheet title={heading} class="work activity-text" closeText="Cerrar" onClose={close}>
      <p class="activity-text__asked">
        <span class="activity-text__time">{formatClock(a.createdAt)}</span>
        {printable(a.prompt ?? a.title, true)}
      </p>
      <div class="activity-text__body" tabIndex={0}>
        {printable(text, true)}
      </div>
      {a.clarifications.length > 0 && (
        <dl class="activity-text__qa">
          {a.clarifications.map((c, i) => (
            <div key={i}>
              <dt>{printable(c.question, true)}</dt>
              <dd>{printable(c.answer, true)}</dd>
            </div>
          ))}
        </dl>
      )}
      {commands.length > 0 && (
        <>
          <h3 class="activity-text__runs-head">{commands.length === 1 ? "1 comando" : `${commands.length} comandos`}</h3>
          <ul class="activity-text__runs">
            {commands.map((r, i) => (
              <li key={i} class="mono">
                {printable(r.command)}
              </li>
            ))}
          </ul>
        </>
      )}
    </Sheet>
  );
}
