// The agent panel above the strip: the task's plan, pause and correction, the approval of a tool
// that needs permission, and the agent's final check.

import { useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { printable } from "../../../lib/printable";
import type { Activity } from "../../../lib/types";
import { useCall } from "../blocks/use-call";
import { RunList } from "../runs/run-list";
import { argLines, isActiveTask, planSteps, planSummary, showsAgentPanel, toolLabel, waitsForApproval } from "./logic";
import { approveAgent, controlAgent } from "../actions";

export function AgentProgress({ activity: a }: { activity: Activity }) {
  const [change, setChange] = useState("");
  const [busy, run] = useCall();
  if (!showsAgentPanel(a)) return null;
  const t = a.agent!;
  const active = isActiveTask(a);
  const pending = waitsForApproval(a) ? t.pending : null;
  const steps = planSteps(a);
  // The task's own runs, where the person follows the task: not in a dock that may hold others.
  const ran = a.runs.filter((r) => r.command).length;

  const call = async (fn: () => Promise<boolean>) => {
    if (await run(fn)) setChange("");
  };
  const resume = () => void call(() => controlAgent(a.id, false, change));

  return (
    <div class="agent" role="region" aria-label="Agente">
      {(steps.length > 0 || (active && !t.paused)) && (
        <div class="agent__head">
          {steps.length > 0 && (
            <details class="agent__plan">
              <summary>{planSummary(a)}</summary>
              <ol>
                {steps.map((s, i) => (
                  <li key={i} aria-current={s.current ? "step" : undefined} class={s.current ? "is-current" : undefined}>
                    {(s.done ? "✓ " : "") + s.text}
                  </li>
                ))}
              </ol>
            </details>
          )}
          {active && !t.paused && (
            <button class="link" disabled={busy} onClick={() => void call(() => controlAgent(a.id, true, ""))}>
              Pausar
            </button>
          )}
        </div>
      )}
      {ran > 0 && (
        <details class="agent__runs" open={active}>
          <summary>{ran === 1 ? "1 comando de esta tarea" : `${ran} comandos de esta tarea`}</summary>
          <RunList activity={a} recent={active} />
        </details>
      )}
      {active && t.paused && (
        <div class="agent__pause">
          <p>{a.status === "running" ? "Se pausará al terminar el paso actual." : "Agente en pausa"}</p>
          <textarea
            rows={2}
            aria-label="Cambiar instrucciones"
            placeholder="Añade una indicación antes de continuar…"
            maxLength={2000}
            value={change}
            onInput={(e) => setChange(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter" || e.shiftKey || e.isComposing || e.keyCode === 229) return;
              e.preventDefault();
              if (!busy) resume();
            }}
          />
          <button class="btn btn--primary" disabled={busy} onClick={resume}>
            Continuar
          </button>
        </div>
      )}
      {pending && (
        <section class="agent__approve" aria-label="Autorizar operación">
          <strong>{toolLabel(pending.name)}</strong>
          <p class="muted">{printable(pending.destination)}</p>
          {argLines(pending.args).length > 0 && (
            <pre class="agent__args">
              {argLines(pending.args).map((l) => (
                <div key={l.key} class={l.style ?? undefined}>
                  {l.text}
                </div>
              ))}
            </pre>
          )}
          <div class="agent__actions">
            <button class="btn btn--primary" disabled={busy} onClick={() => void call(() => approveAgent(a.id, true, pending))}>
              Permitir una vez
            </button>
            <button class="btn" disabled={busy} onClick={() => void call(() => approveAgent(a.id, false, pending))}>
              Denegar
            </button>
            <button class="btn" onClick={() => void actions.cancelActivity(a.id)}>
              Detener
            </button>
          </div>
        </section>
      )}
      {t.evidence && (
        <details class="agent__check">
          <summary>Comprobación</summary>
          <p>{t.evidence}</p>
        </details>
      )}
    </div>
  );
}
