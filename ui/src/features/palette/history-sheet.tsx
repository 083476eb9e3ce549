// "Historial de ejecuciones": every command a session ran, filterable, with its output and what
// can be done with it again.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { formatClock, formatDuration } from "../../lib/format";
import { useKeptOutput } from "../../lib/kept-output";
import { errorNotice } from "../../lib/notices";
import { sameFolder } from "../../lib/paths";
import { printable } from "../../lib/printable";
import { runFailed } from "../../lib/runs";
import { folderActivityIds, sessionName, terminalName } from "../../lib/selectors";
import { getState, loadFolderRecords, setState, useStore, type HistoryHit } from "../../lib/store";
import type { Activity, TermRun } from "../../lib/types";
import { Sheet } from "../../primitives";
import { matcher, type Matcher } from "./fold";
import { Highlighted } from "./highlight";
import { historyRows, historyState, runFolder, type HistoryRow } from "./history";
import { useSavedMatches } from "./saved-search";
import { MIN_QUERY, runOutput } from "./search";

const dateTime = new Intl.DateTimeFormat("es-ES", { dateStyle: "medium", timeStyle: "short" });
const fullDateTime = new Intl.DateTimeFormat("es-ES", { dateStyle: "full", timeStyle: "medium" });

export const NO_FOLDER_KNOWN = "Se desconoce el directorio original. Copia el comando para elegir dónde ejecutarlo.";

const close = () => setState({ workDialog: null });

export function HistorySheet() {
  const dialog = useStore((s) => s.workDialog);
  if (dialog?.kind !== "history") return null;
  const hit = dialog.hit;
  return (
    <Sheet title="Historial de ejecuciones" class="work history" closeText="Cerrar" onClose={close}>
      <HistoryView
        key={`${dialog.folder}\n${dialog.terminal ?? ""}\n${hit ? `${hit.id}:${hit.run}:${hit.line ?? ""}:${hit.query}` : ""}`}
        folder={dialog.folder}
        terminal={dialog.terminal}
        hit={hit}
      />
    </Sheet>
  );
}

export function HistoryView({ folder, terminal, hit }: { folder: string; terminal: string | null; hit?: HistoryHit }) {
  const activities = useStore((s) => s.activities);
  const order = useStore((s) => s.order);
  const name = useStore((s) => sessionName(s, folder));
  const open = useStore((s) => (terminal ? s.sessions[terminal] : undefined));
  const hasActivity = useStore((s) => folderActivityIds(s, folder).length > 0);
  const [text, setText] = useState("");
  const [errorsOnly, setErrorsOnly] = useState(false);
  const [chosen, setChosen] = useState<string | null>(hit ? `${hit.id}:${hit.run}` : null);
  const list = useRef<HTMLUListElement>(null);
  // The start-up snapshot holds other folders' runs without their output.
  useEffect(() => void loadFolderRecords(folder), [folder]);

  // The page holds only the last lines of most outputs: the core searches the saved ones, once
  // the person stops typing, and answers for the latest text only.
  const wanted = text.trim();
  const saved = useSavedMatches(wanted, [...wanted].length >= MIN_QUERY, folder);
  const savedRuns = useMemo(() => (saved?.query === wanted ? new Set(saved.matches.map((m) => `${m.id}:${m.run}`)) : undefined), [saved, wanted]);
  const rows = useMemo(
    () => historyRows({ activities, order, outputs: getState().outputs }, folder, { terminal, text, errorsOnly }, savedRuns),
    [activities, order, folder, terminal, text, errorsOnly, savedRuns],
  );
  const selected = rows.find((r) => r.key === chosen) ?? rows[0];
  const m = useMemo(() => (hit && hit.query.trim() ? matcher(hit.query.trim()) : null), [hit]);
  const hitRow = hit && selected && selected.key === `${hit.id}:${hit.run}` ? hit : undefined;

  useEffect(() => {
    list.current?.querySelector<HTMLElement>(".is-selected")?.scrollIntoView?.({ block: "nearest" });
  }, [selected?.key]);

  const filtered = text.trim() !== "" || errorsOnly;
  return (
    <div class="history">
      <div class="history__bar">
        <h3 class="history__title">{printable(open ? `${name} · ${terminalName(open)}` : name)}</h3>
        <input
          type="search"
          class="history__filter"
          placeholder="Filtrar comandos y salida…"
          aria-label="Filtrar historial"
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
        />
        <label class="history__errors">
          <input type="checkbox" checked={errorsOnly} onChange={(e) => setErrorsOnly(e.currentTarget.checked)} />
          Solo errores
        </label>
        {hasActivity && <ClearHistory folder={folder} name={name} />}
      </div>
      {rows.length === 0 ? (
        <div class="history__empty">
          <p>No hay ejecuciones para mostrar.</p>
          {filtered && (
            <button
              type="button"
              class="btn"
              onClick={() => {
                setText("");
                setErrorsOnly(false);
              }}
            >
              Quitar filtros
            </button>
          )}
        </div>
      ) : (
        <div class="history__main">
          <ul ref={list} class="history__list" aria-label="Ejecuciones">
            {rows.map((r) => (
              <RunRowItem key={r.key} row={r} selected={r.key === selected?.key} onSelect={() => setChosen(r.key)} />
            ))}
          </ul>
          {selected && <RunDetail key={selected.key} activity={selected.activity} run={selected.run} index={selected.index} hit={hitRow} m={hitRow ? m : null} />}
        </div>
      )}
    </div>
  );
}

function RunRowItem({ row, selected, onSelect }: { row: HistoryRow; selected: boolean; onSelect: () => void }) {
  const state = historyState(row.run);
  return (
    <li class={`history__row${selected ? " is-selected" : ""}`}>
      <button type="button" class="history__row-main" aria-pressed={selected ? "true" : "false"} onClick={onSelect}>
        <span class={`tag${state.error ? " tag--err" : ""}`}>{state.text}</span>
        <span class="history__command mono">{printable(row.run.command)}</span>
        <span class="history__time" title={fullDateTime.format(row.run.startedAt)}>
          {formatClock(row.run.startedAt)}
        </span>
        <span class="history__duration">{row.run.durationMs != null ? formatDuration(row.run.durationMs) : "—"}</span>
      </button>
    </li>
  );
}

function ClearHistory({ folder, name }: { folder: string; name: string }) {
  const [asking, setAsking] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  const start = useRef<HTMLButtonElement>(null);
  const wasAsking = useRef(false);
  useEffect(() => {
    if (asking) cancel.current?.focus();
    else if (wasAsking.current) start.current?.focus();
    wasAsking.current = asking;
  }, [asking]);
  if (!asking) {
    return (
      <button
        ref={start}
        type="button"
        class="btn history__clear"
        title={`Borra todo lo registrado de «${printable(name)}». Las terminales siguen abiertas.`}
        onClick={() => setAsking(true)}
      >
        Vaciar historial
      </button>
    );
  }
  return (
    <div
      class="history__ask"
      role="alert"
      aria-label={`¿Vaciar el historial de ${printable(name)}?`}
      onKeyDown={(e) => {
        if (e.key !== "Escape") return;
        // Escape answers the question, it does not close the sheet.
        e.preventDefault();
        e.stopPropagation();
        setAsking(false);
      }}
    >
      <span>¿Borrar todo?</span>
      <button
        type="button"
        class="btn btn--danger"
        onClick={() => {
          setAsking(false);
          void actions.clearFolder(folder);
        }}
      >
        Vaciar
      </button>
      <button ref={cancel} type="button" class="btn" onClick={() => setAsking(false)}>
        Cancelar
      </button>
    </div>
  );
}

// The terminal that runs a command again: the activity's own when it is open, idle and still in
// the run's folder, else a new one there.
async function terminalFor(a: Activity, run: TermRun): Promise<string> {
  const s = getState();
  const where = runFolder(a, run);
  const own = a.session ? s.sessions[a.session] : undefined;
  if (own && !own.busy && where && sameFolder(own.cwd, where)) return own.id;
  if (!where) throw NO_FOLDER_KNOWN;
  const opened = await api.openSession(a.folder, where);
  actions.addSession(opened);
  return opened.id;
}

export function RunDetail({ activity: a, run, index, hit, m }: { activity: Activity; run: TermRun; index: number; hit?: HistoryHit; m: Matcher | null }) {
  const live = useStore((s) => (run.running && s.outputs[a.id]?.run === index ? s.outputs[a.id] : undefined));
  const ai = useStore((s) => s.activeProvider !== null);
  const terminalOpen = useStore((s) => !!a.session && a.session in s.sessions);
  const [busy, setBusy] = useState(false);
  const first = useRef<HTMLElement>(null);
  const where = runFolder(a, run);
  // A finished run of the loaded history holds only its output's last lines: the detail shows
  // the whole kept output once the core has sent it.
  const whole = useKeptOutput(a, index, true);
  const output = live ? live.text + live.pending : (whole?.output ?? runOutput({ outputs: {} }, a, index));
  const cut = (whole ? whole.truncated : run.truncated) || !!live?.truncated;

  useLayoutEffect(() => {
    first.current?.scrollIntoView?.({ block: "center" });
  }, []);

  const again = async (edit: boolean) => {
    if (busy) return;
    setBusy(true);
    try {
      const id = await terminalFor(a, run);
      close();
      if (!(await actions.ensureFolder(a.folder))) return;
      actions.focusTerminal(a.folder, id);
      if (edit) {
        actions.setComposerDraft(run.command, "cmd");
        actions.focusComposer();
      } else {
        await actions.runCommand(run.command, a.folder, id);
      }
    } catch (e) {
      errorNotice(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class="run-detail" aria-label="Detalle de la ejecución">
      <p class="run-detail__command mono">
        <Highlighted text={run.command} m={m} />
      </p>
      <p class="run-detail__meta">{`${dateTime.format(run.startedAt)} · ${printable(where ?? "Directorio desconocido")}`}</p>
      {hit?.line != null && (
        <p class="run-detail__hit">
          {`Línea ${hit.line} · `}
          <Highlighted text={hit.snippet} m={m} />
        </p>
      )}
      <div class="run-detail__actions">
        <button type="button" class="btn" onClick={() => void actions.copyText(run.command, "Comando")}>
          Copiar
        </button>
        <button
          type="button"
          class="btn"
          onClick={() => {
            close();
            actions.saveAsCommand(run.command);
          }}
        >
          Guardar
        </button>
        <button type="button" class="btn" disabled={busy} onClick={() => void again(true)}>
          Editar
        </button>
        {!run.running && (
          <button type="button" class="btn btn--primary" disabled={busy || !where} onClick={() => void again(false)}>
            Volver a ejecutar
          </button>
        )}
        {runFailed(run) && ai && (
          <button
            type="button"
            class="btn"
            onClick={async () => {
              close();
              if (await actions.ensureFolder(a.folder)) await actions.explainFailure(a.id, index);
            }}
          >
            Explicar con IA
          </button>
        )}
        {run.log && (
          <button type="button" class="btn" onClick={() => void actions.openOutput(a.id, index)}>
            Salida completa
          </button>
        )}
        {terminalOpen && a.session && (
          <button
            type="button"
            class="btn"
            onClick={() => {
              close();
              void actions.showTerminal(a.folder, a.session!);
            }}
          >
            Ir a la terminal
          </button>
        )}
      </div>
      <pre class="run-detail__output mono" tabIndex={0}>
        {cut && <span class="run-detail__cut">{"… Salida recortada\n"}</span>}
        {output === "" ? "Sin salida" : <Highlighted text={output} m={m} layout first={first} />}
      </pre>
    </section>
  );
}
