// What the last operation of the open tool did: its status, its output, the buttons that follow
// from it (cancel, repeat, undo, open the folder, go to the terminal) and a built-in action's
// result view.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import type { ToolViews } from "../../lib/hosts";
import { printable } from "../../lib/printable";
import { useStore, type LiveOutput } from "../../lib/store";
import type { Activity } from "../../lib/types";
import { ToolFilter } from "./kit/controls";
import { DiskDrillDown } from "./families/analysis";
import { activityFailed, isRunning, type PanelState } from "./panel-model";
import type { ToolOperation } from "./operation";

export const OUTPUT_LINES = 2000;
const CONFLICT_TOOLS = new Set(["merge", "revert", "stash", "history"]);

export function feedbackStatus(a: Activity | null, panelRunning: boolean): string {
  let text: string;
  if (a && (a.status === "failed" || (a.runs ?? []).some((r) => r.exitCode !== null && r.exitCode !== 0))) text = "Error";
  else if (isRunning(a) || panelRunning) text = "En curso";
  else if (!a || a.status === "succeeded") text = "Completado";
  else if (a.status === "awaitingConfirmation") text = "Pendiente de confirmación";
  else text = "Interrumpido";
  const last = a?.runs?.[a.runs.length - 1];
  if (last && last.exitCode !== null && last.exitCode !== undefined) text += ` · código ${last.exitCode}`;
  return text;
}

// Every run's text, the running one from live output; trailing white space removed.
export function outputOf(a: Activity, live: LiveOutput | undefined): { text: string; truncated: boolean } {
  const runs = a.runs ?? [];
  let truncated = false;
  const parts = runs.map((r, i) => {
    if (r.truncated) truncated = true;
    if (r.running && live && live.run === i) {
      if (live.truncated) truncated = true;
      return live.text + live.pending;
    }
    return r.output ?? "";
  });
  return { text: parts.join("\n").replace(/\s+$/u, ""), truncated };
}

export function isLogsOutput(tool: string | null, op: ToolOperation | null): boolean {
  return tool === "logs" || (op?.command ?? "").startsWith("docker logs");
}

function OutputView({ text, truncated, logs }: { text: string; truncated: boolean; logs: boolean }) {
  const [filter, setFilter] = useState("");
  const [frozen, setFrozen] = useState<string | null>(null);
  const box = useRef<HTMLPreElement>(null);
  const source = frozen ?? text;
  const needle = filter.toLowerCase();
  const all = source === "" ? [] : source.split("\n");
  const passing = logs && needle !== "" ? all.filter((l) => l.toLowerCase().includes(needle)) : all;
  const lines = passing.slice(-OUTPUT_LINES);
  const partial = passing.length > OUTPUT_LINES || truncated;
  useEffect(() => {
    if (logs && box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [logs, source, filter]);
  return (
    <div class="tool-output">
      {logs && (
        <div class="tool-output__bar">
          <ToolFilter value={filter} change={setFilter} label="Buscar en registros" />
          <button type="button" class="btn" onClick={() => setFrozen(frozen === null ? text : null)}>
            {frozen === null ? "Pausar vista" : "Reanudar"}
          </button>
        </div>
      )}
      {lines.length === 0 && logs && needle !== "" ? (
        <p class="tool-empty">No hay líneas que coincidan.</p>
      ) : (
        <pre ref={box} class="tool-output__text mono">
          {lines.map((l, i) => (
            <span key={i} class={l.startsWith("+") ? "is-add" : l.startsWith("-") ? "is-del" : undefined}>
              {printable(l, true)}
              {"\n"}
            </span>
          ))}
        </pre>
      )}
      <div class="tool-output__foot">
        {partial && <span class="tag">Salida parcial</span>}
        <button type="button" class="btn" onClick={() => void actions.copyText(lines.join("\n"), "Salida")}>
          Copiar salida
        </button>
      </div>
    </div>
  );
}

export function ToolFeedback({
  state,
  activity: a,
  running,
  tool,
  folder,
  terminal,
  views,
  onCancel,
  onRepeat,
  onUndo,
  onConflicts,
  onClose,
  onAdopt,
  beforeOverlay,
}: {
  state: PanelState;
  activity: Activity | null;
  running: boolean;
  tool: string | null;
  folder: string;
  terminal: string | null;
  views?: ToolViews;
  onCancel: () => void;
  onRepeat: (op: ToolOperation) => void;
  onUndo: () => void;
  onConflicts: () => void;
  onClose: () => void;
  onAdopt: (activity: Activity) => void;
  beforeOverlay: () => void;
}) {
  const op = state.feedbackOp;
  const live = useStore((s) => (a ? s.outputs[a.id] : undefined));
  const [hidden, setHidden] = useState(false);
  if (!a && !op && !running) return null;
  if (state.error !== null && state.undo.length === 0) return null;
  const out = a ? outputOf(a, live) : { text: "", truncated: false };
  const failed = !!a && !isRunning(a) && activityFailed(a) && a.status !== "awaitingConfirmation";
  const succeeded = !!a && !running && !isRunning(a) && !activityFailed(a);
  const progress = state.progress;
  const logs = isLogsOutput(tool, op);
  const result = a?.result ?? null;
  return (
    <section class="tool-feedback" aria-label="Resultado de la operación">
      <p class="tool-feedback__status" role="status">
        <strong>{feedbackStatus(a, running)}</strong>
        <span>{progress ? `${progress.step} / ${progress.count}` : printable(op?.label ?? (a ? a.customTitle ?? a.title : ""))}</span>
      </p>
      {progress && (
        <progress
          class="tool-feedback__batch"
          aria-label="Progreso del lote"
          max={progress.count}
          value={progress.step - (running ? 1 : 0)}
        />
      )}
      {a && isRunning(a) && a.progress && views && <views.ScanProgress activity={a} />}
      {a?.error?.message && <p class="tool-alert" role="alert">{printable(a.error.message, true)}</p>}
      <div class="tool-feedback__actions">
        {out.text !== "" && !running && !isRunning(a) && (
          <button type="button" class="btn" onClick={() => setHidden(!hidden)}>
            {hidden ? "Ver salida" : "Ocultar salida"}
          </button>
        )}
        {a && isRunning(a) && (
          <button type="button" class="btn" onClick={onCancel}>
            {tool === "logs" ? "Terminar seguimiento" : "Cancelar"}
          </button>
        )}
        {a?.session && !result && (
          <button
            type="button"
            class="btn"
            onClick={() => {
              actions.focusTerminal(folder, a.session!);
              onClose();
            }}
          >
            Ver terminal
          </button>
        )}
        {op && !op.perform && !op.steps && !running && !isRunning(a) && (
          <button type="button" class="btn" onClick={() => onRepeat(op)}>
            Repetir
          </button>
        )}
        {state.undo.length > 0 && !running && (
          <button type="button" class="btn" onClick={onUndo}>
            {`Deshacer · ${state.undo.length}`}
          </button>
        )}
        {succeeded && op?.openPath && terminal && (
          <button type="button" class="btn" onClick={() => void actions.cdTerminal(terminal, op.openPath!)}>
            Abrir aquí
          </button>
        )}
        {failed && tool && CONFLICT_TOOLS.has(tool) && (
          <button type="button" class="btn" onClick={onConflicts}>
            Resolver conflictos
          </button>
        )}
      </div>
      {out.text !== "" && !hidden && <OutputView text={out.text} truncated={out.truncated} logs={logs} />}
      {a && result?.type === "largeFiles" && views && <DiskDrillDown activity={a} result={result} views={views} />}
      {a && views && (result?.type === "git" || result?.type === "scripts" || (a.status === "awaitingConfirmation" && a.confirmation)) && (
        <views.ActionResult activity={a} beforeOverlay={beforeOverlay} onStart={onAdopt} />
      )}
    </section>
  );
}
