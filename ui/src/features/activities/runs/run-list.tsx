// Every command an activity ran in a terminal, one row each, with its status and output.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { formatDuration } from "../../../lib/format";
import { errorNotice, notifyWaitingInput } from "../../../lib/notices";
import { folderInfoOf, relativeLabel } from "../../../lib/selectors";
import { useStore } from "../../../lib/store";
import type { Activity } from "../../../lib/types";
import { sameFolder } from "../../../lib/paths";
import { isWaitingForInput } from "../../../lib/prompt";
import { keptOutput, useKeptOutput } from "../../../lib/kept-output";
import { Icon } from "../../../primitives/icons";
import { MoreMenu, type MoreItem } from "../../../primitives/more-menu";
import { OutputView } from "./output-view";
import { INTERACTIVE_LABELS, runFailedIn, runStatus, skippedText } from "../../../lib/runs";

const TICK_MS = 500;

function useTick(on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const t = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(t);
  }, [on]);
  return on ? now : Date.now();
}

export function RunList({ activity, recent = false }: { activity: Activity; recent?: boolean }) {
  return (
    <ul class="runs" aria-label="Comandos ejecutados en este bloque">
      {activity.runs.map((run, i) => (
        <RunRow key={`${i}:${run.startedAt}`} activity={activity} index={i} last={i === activity.runs.length - 1} recent={recent} />
      ))}
    </ul>
  );
}

export function RunRow({ activity, index, last, recent }: { activity: Activity; index: number; last: boolean; recent: boolean }) {
  const run = activity.runs[index];
  const live = useStore((s) => s.outputs[activity.id]);
  const hasAi = useStore((s) => s.activeProvider !== null);
  const sessionOpen = useStore((s) => !!activity.session && activity.session in s.sessions);
  const canonical = useStore((s) => folderInfoOf(s, activity.folder)?.canonicalPath ?? null);
  const autostartOn = useStore((s) => s.autostart.some((a) => sameFolder(a.folder, activity.folder) && a.command === run.command));
  const [expanded, setExpanded] = useState<boolean | null>(null);
  const [stopping, setStopping] = useState(false);
  const notified = useRef(false);
  const now = useTick(run.running);

  const finishedInteractive = !run.running && !!run.interactive;
  const open = expanded ?? (last && (recent || run.running) && !finishedInteractive);
  const bare = !activity.customTitle && activity.runs.length === 1 && run.command === activity.title;
  const shown = bare || open;
  const liveHere = run.running && live && live.run === index;
  // A finished run of the loaded history holds only its output's tail until it is shown.
  const whole = useKeptOutput(activity, index, shown);
  const text = liveHere ? live.text + live.pending : (whole?.output ?? run.output);
  const waiting = !!liveHere && isWaitingForInput(live.pending, live.at, now);
  useEffect(() => {
    if (waiting && !notified.current) {
      notified.current = true;
      notifyWaitingInput(activity, index, live?.pending ?? "");
    } else if (!waiting) notified.current = false;
  }, [waiting]);

  const status = runStatus(activity, index);
  const failed = runFailedIn(activity, index);
  const cut = (whole ? whole.truncated : run.truncated) || (liveHere && live.truncated);
  const where = relativeLabel(activity.folder, run.cwd, canonical);
  const duration = run.durationMs ?? (run.running ? now - run.startedAt : null);

  const more: MoreItem[] = [];
  if (failed && hasAi) more.push({ label: "Preguntar al agente", run: () => actions.attachRun(activity.id, index, run.command) });
  more.push({ label: "Copiar el comando", run: () => void actions.copyText(run.command, "Comando") });
  if (text)
    more.push({
      label: "Copiar la salida",
      run: () =>
        void (run.running ? Promise.resolve(text) : keptOutput(activity, index).then((k) => k.output, () => text)).then((t) =>
          actions.copyText(t, "Salida"),
        ),
    });
  more.push({ label: "Guardar en «Mis comandos»", run: () => actions.saveAsCommand(run.command) });
  if (run.log) more.push({ label: "Abrir la salida completa", run: () => void actions.openOutput(activity.id, index) });
  more.push({ label: "Relanzar al abrir Tevask", checked: autostartOn, run: () => void actions.toggleAutostart(activity.folder, run.command) });

  const setInteractive = (on: boolean) => api.setInteractive(activity.id, on).catch((e) => errorNotice(errorText(e)));

  return (
    <li class={`run${run.running ? " is-running" : ""}`}>
      <div class="run__head">
        {!bare && (
          <button type="button" class="run__command" title={run.command} aria-expanded={open} onClick={() => setExpanded(!open)}>
            <Icon name={open ? "chevronDown" : "chevronRight"} size={12} /> <code>{run.command}</code>
          </button>
        )}
        {where && (
          <span class="run__cwd" title={`Ejecutado en ${run.cwd}`}>
            {where.label}
          </span>
        )}
        {run.interactive && (
          <span class="tag" title={run.running ? "Sesión interactiva: su terminal está abierta en el bloque" : "Fue una sesión interactiva"}>
            {INTERACTIVE_LABELS[run.interactive.kind] ?? run.interactive.label}
          </span>
        )}
        {waiting ? (
          <span class="tag tag--warn" title={live?.pending}>
            Esperando tu respuesta
          </span>
        ) : (
          <span class={`tag tag--${status.tone}`}>{status.text}</span>
        )}
        {waiting && sessionOpen && activity.session && (
          <button type="button" class="btn" onClick={() => actions.focusTerminal(activity.folder, activity.session!)}>
            Responder
          </button>
        )}
        {duration !== null && <span class="run__time">{formatDuration(duration)}</span>}
        {cut &&
          (run.log && !run.running ? (
            <button type="button" class="btn" title="Aquí se ve solo el final; la salida entera se abre con tu editor" onClick={() => void actions.openOutput(activity.id, index)}>
              Ver la salida completa
            </button>
          ) : (
            <span class="run__cut">salida recortada</span>
          ))}
        {run.running && (
          <button
            type="button"
            class="btn"
            title="Ctrl+C"
            disabled={stopping}
            onClick={() => {
              setStopping(true);
              void actions.cancelActivity(activity.id).finally(() => setStopping(false));
            }}
          >
            Detener
          </button>
        )}
        {last && run.interrupted && !run.running && (
          <button type="button" class="btn" title="Lo lanza de nuevo, como un bloque nuevo al final" onClick={() => void actions.runCommand(run.command, activity.folder)}>
            Volver a lanzar
          </button>
        )}
        {last && run.running && sessionOpen && !run.interactive && (
          <button type="button" class="btn" title="Abre su terminal en el bloque y lo que escribas abajo irá a este programa. Se recuerda para la próxima vez." onClick={() => void setInteractive(true)}>
            Tratar como terminal
          </button>
        )}
        {last && run.running && sessionOpen && run.interactive && run.interactive.kind !== "screen" && (
          <button type="button" class="btn" title="Lo que escribas abajo vuelve a ir a una terminal local. Se recuerda para la próxima vez." onClick={() => void setInteractive(false)}>
            No es una terminal
          </button>
        )}
        {!run.running && run.command && (
          <span class="run__actions">
            {failed && hasAi && (
              <button type="button" class="btn" title="Explicar el error con IA (se le envían el comando y las últimas líneas de su salida)" onClick={() => void actions.explainFailure(activity.id, index)}>
                Explicar
              </button>
            )}
            {!failed && hasAi && (
              <button type="button" class="btn run__hover" title="Preguntar al agente sobre su salida" onClick={() => actions.attachRun(activity.id, index, run.command)}>
                Preguntar al agente
              </button>
            )}
            <button type="button" class="btn" title="Repetir (como un bloque nuevo, al final)" onClick={() => void actions.runCommand(run.command, activity.folder)}>
              Repetir
            </button>
            <MoreMenu name={run.command} items={more} />
          </span>
        )}
      </div>
      {shown &&
        (text !== "" || run.running ? (
          <OutputView text={text} live={run.running} label={`Salida de ${run.command}`} />
        ) : run.interactive?.kind === "screen" ? (
          <p class="run__empty">Sin salida de texto</p>
        ) : run.exitCode !== null && run.exitCode !== undefined ? (
          <p class="run__empty">Sin salida.</p>
        ) : null)}
      {run.skipped && run.skipped.length > 0 && (
        <p class="run__skipped">
          {skippedText(run.skipped)} <code>{run.skipped.join(" · ")}</code>
        </p>
      )}
    </li>
  );
}
