// The tools that measure folders and free space: duplicate, difference and node_modules scans,
// the large-files result with its drill-down, the development caches and old temporary files.

import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import type { ToolViews } from "../../../lib/hosts";
import { countOf, formatBytes } from "../../../lib/format";
import { joinPath } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import type { Activity, InspectRow, LargeFilesResult } from "../../../lib/types";
import { CommandButton, ToolList, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { InspectionList, revealAction } from "../kit/inspection";
import { matchesAllWords } from "../kit/match";
import { pickFolder } from "../kit/pickers";
import { shellQuote } from "../kit/quote";
import { toolQuery } from "../kit/query";
import { recipeForm, type RecipeSpec } from "../kit/recipe";
import { isWindows, useToolContext, type ToolFormProps } from "../operation";
import type { ToolForms } from "./types";

// ---- duplicates ----

export interface DuplicateGroup {
  first: string;
  size: number;
  copies: InspectRow[];
}

const SAME_AS = "Igual a ";

export function duplicateGroups(rows: InspectRow[]): DuplicateGroup[] {
  const groups = new Map<string, DuplicateGroup>();
  for (const r of rows) {
    const first = r.detail.startsWith(SAME_AS) ? r.detail.slice(SAME_AS.length) : r.detail;
    let g = groups.get(first);
    if (!g) groups.set(first, (g = { first, size: typeof r.value === "number" ? r.value : 0, copies: [] }));
    g.copies.push(r);
  }
  return [...groups.values()];
}

export function firstCopyPath(cwd: string, relative: string): string {
  const windows = cwd.includes("\\");
  return joinPath(cwd, windows ? relative.replaceAll("/", "\\") : relative, windows ? "windows" : "linux");
}

function DuplicateGroups({ rows, query, cwd }: { rows: InspectRow[]; query: string; cwd: string }) {
  const groups = duplicateGroups(rows).filter((g) => matchesAllWords(`${g.first} ${g.copies.map((c) => c.name).join(" ")}`, query));
  const reveal = (path: string, label: string) => (
    <button type="button" class="result-link mono" title={printable(path)} onClick={() => void actions.revealPath(path)}>
      {printable(label)}
    </button>
  );
  return (
    <ToolList
      list={groups}
      empty={query.trim() !== "" ? "Ninguna copia coincide con la búsqueda." : "No se encontraron archivos duplicados."}
      render={(g) => {
        const first = firstCopyPath(cwd, g.first);
        return (
          <li key={g.first} class="tool-row dup-group">
            <strong>{`${g.copies.length + 1} copias · ${formatBytes(g.size)} cada una · Ahorro posible ${formatBytes(g.size * g.copies.length)}`}</strong>
            {reveal(first, first)}
            {g.copies.map((c) => (
              <span key={c.id}>{reveal(c.id, c.id)}</span>
            ))}
          </li>
        );
      }}
    />
  );
}

function DuplicatesTool(props: ToolFormProps) {
  return <InspectionList {...props} spec={{ list: (rows, query) => <DuplicateGroups rows={rows} query={query} cwd={props.cwd} /> }} />;
}

// ---- compare ----

const DIFFERENCES = ["Solo en la primera", "Solo en la segunda", "Tamaño distinto", "Contenido distinto"];

function CompareTool(props: ToolFormProps) {
  const [other, setOther] = toolField("other", "");
  const [mode, setMode] = toolField("mode", "Todas");
  const [, setQuery] = toolField("query", "");
  const header = (
    <div class="tool-form compare-head">
      <p class="tool-line">
        Carpeta de origen · <span class="mono">{printable(props.cwd)}</span>
      </p>
      {other !== "" && (
        <p class="tool-line">
          Comparar con · <span class="mono">{printable(other)}</span>
        </p>
      )}
      <div class="tool-actions">
        <button
          type="button"
          class="btn"
          onClick={() =>
            void pickFolder("Comparar con otra carpeta", props.cwd).then((p) => {
              if (!p) return;
              setOther(p);
              setMode("Todas");
              setQuery("");
            })
          }
        >
          Elegir segunda carpeta
        </button>
      </div>
    </div>
  );
  return (
    <>
      {header}
      <InspectionList
        key={other}
        {...props}
        spec={{
          other: other || null,
          ready: other !== "",
          filter: (r) => mode === "Todas" || r.detail === mode,
          filtered: mode !== "Todas",
          header: () => (
            <label class="tool-field">
              <span class="tool-field__label">Tipo de diferencia</span>
              <select value={mode} onChange={(e) => setMode(e.currentTarget.value)}>
                {["Todas", ...DIFFERENCES].map((d) => (
                  <option key={d} value={d}>
                    {d}
                  </option>
                ))}
              </select>
            </label>
          ),
          actions: (r) => [revealAction(r.id)],
        }}
      />
    </>
  );
}

// ---- modules ----

const AGES = [0, 30, 60, 90, 180, 365];

export function moduleTrashCommand(path: string): string {
  const P = shellQuote(path, true);
  if (P === "") return "";
  return `Add-Type -AssemblyName Microsoft.VisualBasic -ErrorAction Stop; [Microsoft.VisualBasic.FileIO.FileSystem]::DeleteDirectory(${P}, 'OnlyErrorDialogs', 'SendToRecycleBin')`;
}

function ModulesTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  const [days, setDays] = toolField("days", 90);
  const old = (r: InspectRow) => (typeof r.value === "number" ? r.value : 0) >= days;
  return (
    <InspectionList
      {...props}
      spec={{
        filter: old,
        header: (rows) => {
          const bytes = rows.reduce((n, r) => n + (r.bytes ?? 0), 0);
          return (
            <div class="tool-form">
              <label class="tool-field">
                <span class="tool-field__label">Sin cambios desde hace</span>
                <select aria-label="Antigüedad" value={String(days)} onChange={(e) => setDays(Number(e.currentTarget.value))}>
                  {AGES.map((d) => (
                    <option key={d} value={String(d)}>{`${d} días`}</option>
                  ))}
                </select>
              </label>
              <p class="tool-note">Se usa la modificación de la carpeta, no la fecha del último uso.</p>
              <p class="tool-line">
                <strong>{`Recuperable · ${formatBytes(bytes)} · ${rows.length} ${rows.length === 1 ? "proyecto" : "proyectos"}`}</strong>
              </p>
            </div>
          );
        },
        actions: (r) => [
          revealAction(r.id),
          ...(isWindows(platform)
            ? [
                {
                  label: "A la papelera",
                  command: moduleTrashCommand(r.id),
                  warning: "Se enviará toda la carpeta node_modules a la papelera. La antigüedad no garantiza que esté en desuso.",
                },
              ]
            : []),
        ],
      }}
    />
  );
}

// ---- disk ----

export function DiskDrillDown({ activity, result, views }: { activity: Activity; result: LargeFilesResult; views: ToolViews }) {
  const [stack, setStack] = useState<LargeFilesResult[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [seen, setSeen] = useState(result);
  // A new result of the activity (run again) starts from its top.
  if (seen !== result) {
    setSeen(result);
    setStack([]);
  }
  const shown = stack[stack.length - 1] ?? result;
  const drill = async (label: string) => {
    const folder = joinPath(shown.root, label.replace(/\/$/, ""));
    setLoading(true);
    setError(null);
    try {
      const next = await api.report<LargeFilesResult>(folder, "disk", shown.hideTechnical ? "hide" : "");
      setStack((s) => [...s, next]);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  };
  return (
    <div class="disk-drill">
      {stack.length > 0 && (
        <button type="button" class="btn" disabled={loading} onClick={() => setStack((s) => s.slice(0, -1))}>
          ← Volver a la carpeta anterior
        </button>
      )}
      {loading && <p class="tool-status">Calculando tamaños…</p>}
      {error && (
        <p class="tool-alert" role="alert">
          {printable(error, true)}
        </p>
      )}
      <views.FilesResult activity={activity} result={shown} nested={stack.length > 0} onDrill={loading ? undefined : (l) => void drill(l)} />
    </div>
  );
}

// ---- cache ----

const CACHE_COMMANDS: Record<string, [string, string]> = {
  npm: ["npm cache verify", "npm cache clean --force"],
  pip: ["python -m pip cache info", "python -m pip cache purge"],
  pnpm: ["pnpm store path", "pnpm store prune"],
};
const CLEAN_WARNING = "Afecta a la caché compartida del gestor. Puede ser necesario volver a descargar paquetes.";

function CacheUsage({ cwd, manager }: { cwd: string; manager: string }) {
  const q = toolQuery<{ path: string; size: number; omitted: number }>(cwd, "cache", manager || "npm");
  let text: ComponentChildren;
  if (q.loading) text = "Calculando uso…";
  else if (q.error !== undefined) text = printable(q.error);
  else if (q.value) text = `${printable(q.value.path)} · ${formatBytes(q.value.size)}${q.value.omitted ? " · Cálculo parcial" : ""}`;
  return <p class="tool-line" role="status">{text}</p>;
}

export const CACHE_RECIPE: RecipeSpec = {
  recipe: ({ values }) => {
    const manager = values.choice;
    const [query, clean] = CACHE_COMMANDS[manager] ?? CACHE_COMMANDS.npm;
    const first =
      manager === "npm"
        ? { label: "Verificar y depurar", command: query, warning: "npm puede depurar entradas no válidas." }
        : { label: manager === "pip" ? "Consultar uso" : "Consultar ruta", command: query, readOnly: true };
    return {
      fields: [{ label: "Gestor", options: ["npm", "pip", "pnpm"], key: "choice" }],
      actions: [first, { label: "Limpiar", command: clean, warning: CLEAN_WARNING }],
    };
  },
  program: ({ values }) => (values.choice === "pip" ? "python" : values.choice || "npm"),
  notes: ({ values, cwd }) => <CacheUsage cwd={cwd} manager={values.choice} />,
};

// ---- temp ----

export function validDays(text: string): boolean {
  return /^[1-9][0-9]{0,3}$/.test(text);
}

export function tempPreviewCommand(days: string): string {
  return validDays(days) ? `find /tmp -maxdepth 1 -user "$(id -un)" -type f -mtime +${days}` : "";
}

export interface OldFile {
  path: string;
  size: number;
  ticks: string;
}

export function trashOldFileCommand(file: OldFile): string {
  const P = shellQuote(file.path, true);
  if (P === "" || !/^[0-9]+$/.test(file.ticks)) return "";
  return (
    `& { $f = Get-Item -LiteralPath ${P} -Force -ErrorAction Stop; ` +
    `if ($f.PSIsContainer -or ([int]$f.Attributes -band 1024) -or $f.LastWriteTimeUtc.Ticks -ne ${file.ticks} -or $f.Length -ne ${file.size}) { throw 'El archivo ha cambiado' }; ` +
    "Add-Type -AssemblyName Microsoft.VisualBasic -ErrorAction Stop; " +
    `[Microsoft.VisualBasic.FileIO.FileSystem]::DeleteFile(${P}, 'OnlyErrorDialogs', 'SendToRecycleBin') }`
  );
}

const TEMP_NOTE = "Solo archivos sueltos. Se excluyen carpetas, enlaces y archivos recientes. Máximo 1000 por revisión.";

function OldFilesTool({ cwd, preview }: ToolFormProps) {
  const [days, setDaysValue] = toolField("days", "30");
  const [asked, setAsked] = useState<string | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const q = toolQuery<{ files: OldFile[]; omitted: number }[]>(cwd, "temp", asked ?? "", asked !== null);
  const setDays = (v: string) => {
    setDaysValue(v);
    setAsked(null);
    setSelected([]);
  };
  const reply = q.value?.[0];
  const files = reply?.files ?? [];
  const key = (f: OldFile) => `${f.path}\n${f.ticks}`;
  const chosen = files.filter((f) => selected.includes(key(f)) && trashOldFileCommand(f) !== "");
  const total = chosen.reduce((n, f) => n + f.size, 0);
  return (
    <div class="tool-form temp-tool">
      <ToolTextField label="Antigüedad mínima en días" value={days} change={setDays} numeric />
      <div class="tool-actions">
        <button type="button" class="btn btn--primary" disabled={!validDays(days)} onClick={() => setAsked(days)}>
          Vista previa
        </button>
      </div>
      <p class="tool-note">{TEMP_NOTE}</p>
      {q.loading && <p class="tool-status">Analizando…</p>}
      {q.error !== undefined && (
        <p class="tool-alert" role="alert">
          {printable(q.error, true)}
        </p>
      )}
      {reply && (
        <>
          <div class="tool-actions">
            {selected.length > 0 ? (
              <button type="button" class="btn" onClick={() => setSelected([])}>
                Desmarcar
              </button>
            ) : (
              <button type="button" class="btn" onClick={() => setSelected(files.filter((f) => trashOldFileCommand(f) !== "").map(key))}>
                Seleccionar todos
              </button>
            )}
            <span>{`${countOf(chosen.length, "archivo", "archivos")} · ${formatBytes(total)} · ${countOf(reply.omitted, "excluido", "excluidos")}`}</span>
            <CommandButton
              label="A la papelera"
              command={chosen.map((f) => f.path).join("\n")}
              steps={chosen.length > 0 ? chosen.map((f) => ({ command: trashOldFileCommand(f) })) : undefined}
              warning="Se comprobarán la fecha y el tamaño de cada archivo antes de enviarlo a la papelera."
              success={() => setSelected([])}
              tone="destructive"
              preview={preview}
            />
          </div>
          <ToolList
            list={files}
            render={(f) => (
              <li key={key(f)} class="tool-row">
                <input
                  type="checkbox"
                  aria-label={`Seleccionar ${printable(f.path)}`}
                  disabled={trashOldFileCommand(f) === ""}
                  checked={selected.includes(key(f))}
                  onChange={() => setSelected(selected.includes(key(f)) ? selected.filter((k) => k !== key(f)) : [...selected, key(f)])}
                />
                <span class="mono">{printable(f.path)}</span>
                <span>{formatBytes(f.size)}</span>
              </li>
            )}
          />
        </>
      )}
    </div>
  );
}

function TempPreview({ preview }: ToolFormProps) {
  const [days, setDays] = toolField("days", "30");
  return (
    <div class="tool-form temp-tool">
      <p class="tool-note">Solo consulta. La limpieza mediante papelera está disponible en Windows.</p>
      <ToolTextField label="Antigüedad mínima en días" value={days} change={setDays} numeric />
      <div class="tool-actions">
        <CommandButton label="Vista previa" command={tempPreviewCommand(days)} readOnly alternate tone="filled" preview={preview} />
      </div>
    </div>
  );
}

function TempTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  return isWindows(platform) ? <OldFilesTool {...props} /> : <TempPreview {...props} />;
}

export const ANALYSIS_FORMS: ToolForms = {
  duplicates: DuplicatesTool,
  compare: CompareTool,
  modules: ModulesTool,
  cache: recipeForm(CACHE_RECIPE),
  temp: TempTool,
};
