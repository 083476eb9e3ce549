// The generic list over `tool_inspect`: folder scans with progress and cancel, and the git and
// docker views. A family gives its tool's header, filter, row actions and texts in a spec.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { countOf, formatBytes, formatNumber } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import type { InspectResult, InspectRow } from "../../../lib/types";
import { useToolContext, type ToolFormProps, type ToolOperation } from "../operation";
import { CommandButton, ToolFilter, ToolList, type Tone } from "./controls";
import { toolField } from "./fields";
import { LoadFailure, Loading } from "./loader";
import { matchesAllWords } from "./match";

export const SCAN_KINDS = new Set(["duplicates", "modules", "compare"]);
export const PROGRESS_INTERVAL_MS = 300;

// A row's action: a command reviewed by the panel, or a page action (reveal, compare).
export interface RowAction {
  label: string;
  command?: string;
  warning?: string;
  onClick?: () => void;
  pressed?: boolean;
  extra?: Partial<ToolOperation>;
}

export interface InspectionSpec {
  // The scan or view asked for; the tool id when absent.
  kind?: string;
  other?: string | null;
  // Nothing is loaded until this holds (a second folder chosen).
  ready?: boolean;
  header?: (rows: InspectRow[], result: InspectResult) => ComponentChildren;
  filter?: (row: InspectRow) => boolean;
  actions?: (row: InspectRow) => RowAction[];
  // Rows drawn by the tool itself (grouped copies) instead of one line each.
  list?: (rows: InspectRow[], query: string) => ComponentChildren;
  // Below each row: what its actions opened.
  below?: (row: InspectRow) => ComponentChildren;
  count?: [string, string];
  empty?: string;
  // Whether the text filter counts as set (a tool filter of its own may set it too).
  filtered?: boolean;
}

const DESTRUCTIVE = new Set(["Eliminar", "Retirar imagen", "Quitar", "Quitar etiqueta", "A la papelera"]);
const READ_ONLY = ["docker logs", "docker volume inspect", "git --no-pager"];

export function rowTone(label: string): Tone {
  return DESTRUCTIVE.has(label) ? "destructive" : "gray";
}

export function rowOperation(action: RowAction, row: InspectRow): ToolOperation {
  const command = action.command ?? "";
  return {
    label: `${action.label} · ${row.name}`,
    command,
    warning: action.warning,
    readOnly: READ_ONLY.some((p) => command.startsWith(p)) || undefined,
    alternate: command.startsWith("docker logs") || undefined,
    ...action.extra,
  };
}

export function RowActions({ row, list, preview }: { row: InspectRow; list: RowAction[]; preview: (op: ToolOperation) => void }) {
  if (list.length === 0) return null;
  return (
    <div class="tool-row__actions">
      {list.map((a) =>
        a.command === undefined ? (
          <button key={a.label} type="button" class="btn" aria-pressed={a.pressed} onClick={a.onClick}>
            {a.label}
          </button>
        ) : (
          <CommandButton key={a.label} {...rowOperation(a, row)} text={a.label} tone={rowTone(a.label)} preview={preview} />
        ),
      )}
    </div>
  );
}

export function rowDetail(kind: string, row: InspectRow): string {
  const detail = printable(row.detail);
  const value = typeof row.value === "number" ? row.value : 0;
  if (kind === "compare" || kind === "duplicates") return `${detail} · ${formatBytes(value)}`;
  if (kind === "modules") return `${detail} · ${countOf(value, "día", "días")} · ${formatBytes(row.bytes ?? 0)}`;
  return detail;
}

interface Got {
  key: string;
  result?: InspectResult;
  error?: string;
}

// The inspection for the current inputs, with the scan's progress while a folder scan runs.
export function useInspection(cwd: string, kind: string, other: string | null, enabled: boolean) {
  const { refresh } = useToolContext();
  const key = JSON.stringify([cwd, kind, other, refresh]);
  const [got, setGot] = useState<Got | null>(null);
  const [progress, setProgress] = useState<[number, number] | null>(null);
  const [scanId, setScanId] = useState<string | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    let finished = false;
    setGot(null);
    setProgress(null);
    const id = SCAN_KINDS.has(kind) ? crypto.randomUUID() : null;
    setScanId(id);
    const poll = id
      ? setInterval(() => {
          api.scanProgress(id).then(
            (p) => {
              if (live && !finished && Array.isArray(p)) setProgress([Number(p[0]) || 0, Number(p[1]) || 0]);
            },
            () => {},
          );
        }, PROGRESS_INTERVAL_MS)
      : undefined;
    api
      .inspect(cwd, kind, other, id)
      .then(
        (result) => live && setGot({ key, result }),
        (e) => live && setGot({ key, error: errorText(e) }),
      )
      .finally(() => {
        finished = true;
        clearInterval(poll);
        if (live) setScanId(null);
      });
    return () => {
      live = false;
      clearInterval(poll);
      // A scan left behind (the form went, or a new scan replaces it) is told to stop.
      if (id && !finished) api.scanProgress(id, true).catch(() => {});
    };
  }, [key, enabled]);
  const current = got && got.key === key ? got : null;
  return { result: current?.result, error: current?.error, progress, scanId, loading: enabled && !current };
}

export function ScanLine({ progress, scanId }: { progress: [number, number] | null; scanId: string | null }) {
  return (
    <div class="scan-line" role="status">
      <div class="result-progress" role="progressbar" aria-label="Analizando" />
      <span>{progress ? `${countOf(progress[0], "elemento", "elementos")} · ${formatBytes(progress[1])} leídos` : "Analizando…"}</span>
      {scanId && (
        <button type="button" class="btn" onClick={() => void api.scanProgress(scanId, true).catch(() => {})}>
          Cancelar análisis
        </button>
      )}
    </div>
  );
}

const EMPTY_TEXTS: Record<string, string> = {
  conflicts: "No quedan conflictos pendientes.",
  compare: "No se encontraron diferencias en los archivos revisados.",
  modules: "No hay carpetas con esa antigüedad.",
  stash: "No hay cambios guardados aparte.",
};

export function InspectionList({ tool, cwd, preview, spec }: ToolFormProps & { spec: InspectionSpec }) {
  const kind = spec.kind ?? (tool === "logs" ? "containers" : tool);
  const [query, setQuery] = toolField("query", "");
  const ready = spec.ready ?? true;
  const got = useInspection(cwd, kind, spec.other ?? null, ready);
  if (!ready) return null;
  if (got.error !== undefined) return <LoadFailure error={got.error} />;
  if (!got.result) return SCAN_KINDS.has(kind) ? <ScanLine progress={got.progress} scanId={got.scanId} /> : <Loading />;
  const result = got.result;
  const all = Array.isArray(result.rows) ? result.rows : [];
  const rows = all.filter((r) => (spec.filter ? spec.filter(r) : true) && matchesAllWords(`${r.name} ${r.id} ${r.detail}`, query));
  const [one, many] = spec.count ?? (kind === "compare" ? ["diferencia", "diferencias"] : ["resultado", "resultados"]);
  const filtered = query.trim() !== "" || !!spec.filtered;
  const empty = filtered ? "No hay coincidencias con estos filtros." : (spec.empty ?? EMPTY_TEXTS[kind] ?? "No hay elementos que mostrar.");
  return (
    <div class="tool-form inspection">
      {result.context && <p class="tool-line">{printable(result.context)}</p>}
      {spec.header?.(rows, result)}
      <p class="tool-count">
        <strong>{`${formatNumber(rows.length)} ${rows.length === 1 ? one : many}`}</strong>
      </p>
      {(query !== "" || all.length > 4) && <ToolFilter value={query} change={setQuery} label="Filtrar resultados" />}
      {result.omitted > 0 && <p class="tool-note">{`Vista parcial · ${countOf(result.omitted, "elemento omitido", "elementos omitidos")}`}</p>}
      {spec.list ? (
        spec.list(rows, query)
      ) : (
        <ToolList
          list={rows}
          empty={empty}
          render={(row) => (
            <li key={row.id} class="tool-row">
              <div class="tool-row__main">
                <strong>{printable(row.name)}</strong>
                {row.detail !== "" && <span class="tool-row__detail">{rowDetail(kind, row)}</span>}
              </div>
              <RowActions row={row} list={spec.actions?.(row) ?? []} preview={preview} />
              {spec.below?.(row)}
            </li>
          )}
        />
      )}
    </div>
  );
}

export function revealAction(path: string): RowAction {
  return { label: "Mostrar", onClick: () => void actions.revealPath(path) };
}
