// The file tools: a folder browser whose changes are reviewed commands (with undo for rename and
// move), a batch rename, and ZIP archives made or extracted in one verified command.

import { useMemo, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { countOf, formatBytes, formatNumber } from "../../../lib/format";
import { errorNotice } from "../../../lib/notices";
import { joinPath } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import type { Platform, ToolFileEntry, ToolFiles } from "../../../lib/types";
import { Icon } from "../../../primitives";
import { CommandButton, ToolFilter, ToolList, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { LoadFailure, Loading, ToolLoader, useLoad } from "../kit/loader";
import { foldText, matchesFolded } from "../kit/match";
import { pickFolder, pickPath } from "../kit/pickers";
import { toolQuery } from "../kit/query";
import { isWindows, tooLong, useToolContext, type PathCheck, type ToolFormProps, type ToolOperation, type ToolStep } from "../operation";
import {
  archiveCommand,
  archiveName,
  atOrBelow,
  batchRenamePlan,
  fileOperationCommand,
  fileOperationSays,
  lastComponent,
  OPERATION_LABELS,
  type FileOperation,
} from "./files-logic";
import type { ToolForms } from "./types";

const listFiles = (path: string) => api.toolFiles(path);
const DRAG_TYPE = "application/x-tevask-entry";

function sizeText(e: ToolFileEntry): string {
  return e.link ? "Enlace" : e.directory ? "Carpeta" : formatBytes(e.size);
}

function sameName(a: string, b: string, platform: Platform): boolean {
  return isWindows(platform) ? a.toLowerCase() === b.toLowerCase() : a === b;
}

// The batch of moves, copies or deletions of `entries`, or the sentence that stops it.
export function batchOperation(
  platform: Platform,
  folder: string,
  entries: ToolFileEntry[],
  operation: "move" | "copy" | "delete",
  destination: string,
  present: string[],
  done: () => void,
): ToolOperation | string {
  const steps: ToolStep[] = [];
  for (const e of entries) {
    if (operation !== "delete" && present.some((n) => sameName(n, e.name, platform))) return `El destino ya contiene ${printable(e.name)}`;
    const command = fileOperationCommand(platform, folder, e, operation, destination);
    if (command === "" || tooLong(command)) return `No se puede procesar ${printable(e.name)}`;
    const source = joinPath(folder, e.name, platform);
    const target = operation === "delete" ? null : joinPath(destination, e.name, platform);
    const checks: PathCheck[] = [{ path: source, exists: true }, ...(target ? [{ path: target, exists: false }] : [])];
    const step: ToolStep = { command, checks };
    if (operation === "move" && target) {
      step.undo = fileOperationCommand(platform, destination, { name: e.name, directory: e.directory, link: false }, "move", folder);
      step.undoChecks = [
        { path: target, exists: true },
        { path: source, exists: false },
      ];
    }
    steps.push(step);
  }
  const windows = isWindows(platform);
  return {
    label: `${OPERATION_LABELS[operation]} · ${entries.length}`,
    says: fileOperationSays(platform, folder, entries, operation, destination),
    command: steps.map((s) => s.command).join("\n"),
    steps,
    warning:
      operation === "delete"
        ? windows
          ? "Enviar la selección a la papelera."
          : "El borrado es permanente."
        : "Se procesará la selección en orden, sin sobrescribir.",
    success: done,
  };
}

export function FilesTool({ cwd, preview }: ToolFormProps) {
  const { platform, views } = useToolContext();
  const [path, setPath] = toolField("path", cwd);
  const [filter, setFilter] = toolField("filter", "");
  const [more, setMore] = toolField("more", false);
  const [entryName, setEntryName] = toolField<string | null>("entry", null);
  const [operation, setOperation] = toolField<FileOperation | null>("operation", null);
  const [value, setValue] = toolField("value", "");
  const [selection, setSelection] = useState<string[]>([]);
  const [dragged, setDragged] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const listing = useLoad(listFiles, path);

  const open = (next: string) => {
    setPath(next);
    setFilter("");
    setEntryName(null);
    setOperation(null);
    setSelection([]);
    setResult(null);
    setMore(false);
  };
  const back = () => {
    setEntryName(null);
    setOperation(null);
    setMore(false);
  };
  const entries = listing.value?.entries ?? [];
  // Folded once per listing: a filter typed over a folder of 100,000 names compares, it does not
  // normalise every name again on each key.
  const folded = useMemo(() => entries.map((e) => foldText(e.name)), [listing.value]);
  const entry = entryName !== null ? (entries.find((e) => e.name === entryName) ?? null) : null;

  const runBatch = async (op: "move" | "copy" | "delete", chosen: ToolFileEntry[], dropFolder?: string) => {
    let destination = "";
    let present: string[] = [];
    if (op !== "delete") {
      const picked = dropFolder ?? (await pickFolder("Carpeta de destino", path));
      if (!picked) return;
      destination = picked;
      try {
        present = (await api.toolFiles(destination)).entries.map((e) => e.name);
      } catch (e) {
        errorNotice(errorText(e));
        return;
      }
    }
    const built = batchOperation(platform, path, chosen, op, destination, present, () => {
      setSelection([]);
      if (op !== "delete") open(destination);
    });
    if (typeof built === "string") errorNotice(built);
    else preview(built);
  };

  if (entry || operation) {
    return (
      <EntryView
        platform={platform}
        path={path}
        entry={entry}
        operation={operation}
        value={value}
        more={more}
        cwd={cwd}
        onBack={back}
        onOperation={(op) => {
          setOperation(op);
          setValue(op === "rename" && entry ? entry.name : "");
        }}
        onValue={setValue}
        onMore={() => setMore(!more)}
        preview={preview}
        done={(folder, name) => {
          open(folder);
          setResult(name);
        }}
      />
    );
  }

  // A folder that can no longer be read still shows where it was, so its crumbs lead out of it.
  if (listing.error !== undefined)
    return (
      <div class="tool-form files-tool">
        {views && <views.PathTrail cwd={path} visit={open} />}
        <LoadFailure error={listing.error} />
      </div>
    );
  if (!listing.value) return <Loading />;
  const l: ToolFiles = listing.value;
  const matching = filter.trim() === "" ? entries : entries.filter((_, i) => matchesFolded(folded[i], filter));
  const shown = result ? [...matching.filter((e) => e.name === result), ...matching.filter((e) => e.name !== result)] : matching;
  const selected = entries.filter((e) => selection.includes(e.name));
  const toggle = (name: string) => setSelection(selection.includes(name) ? selection.filter((n) => n !== name) : [...selection, name]);
  return (
    <div class="tool-form files-tool">
      <div class="files-tool__path">
        <button type="button" class="btn btn--icon" aria-label="Subir una carpeta" title="Subir un nivel" disabled={l.parent === null} onClick={() => l.parent && open(l.parent)}>
          <Icon name="up" size={15} />
        </button>
        {views ? <views.PathTrail cwd={l.path} visit={open} /> : <span class="mono">{printable(l.path)}</span>}
        <span class="tool-count">{countOf(entries.length, "elemento", "elementos")}</span>
      </div>
      <div class="tool-actions">
        <ToolFilter value={filter} change={setFilter} label="Buscar en esta carpeta" autoFocus />
        <button type="button" class="btn" onClick={() => (setOperation("file"), setValue(""))}>
          Nuevo archivo
        </button>
        <button type="button" class="btn" onClick={() => (setOperation("folder"), setValue(""))}>
          Nueva carpeta
        </button>
      </div>
      {selected.length > 0 && (
        <div class="tool-actions files-tool__selection">
          <strong>{countOf(selected.length, "seleccionado", "seleccionados")}</strong>
          <button type="button" class="btn" onClick={() => void runBatch("move", selected)}>
            Mover
          </button>
          <button type="button" class="btn" onClick={() => void runBatch("copy", selected)}>
            Copiar
          </button>
          <button type="button" class="btn btn--danger" onClick={() => void runBatch("delete", selected)}>
            Eliminar
          </button>
          <button type="button" class="btn" onClick={() => setSelection([])}>
            Desmarcar
          </button>
        </div>
      )}
      {result && <p class="tool-line">{`Resultado · ${printable(result)}`}</p>}
      {l.omitted > 0 && <p class="tool-note">{`Elementos sin acceso o nombre compatible · ${formatNumber(l.omitted)}`}</p>}
      <ToolList
        list={shown}
        label="Contenido de la carpeta"
        empty={filter.trim() !== "" ? "Ningún archivo o carpeta coincide con la búsqueda." : "Esta carpeta está vacía."}
        render={(e) => (
          <li
            key={e.name}
            class={`tool-row files-row${e.name === result ? " is-highlighted" : ""}`}
            draggable={!e.link}
            onDragStart={(ev) => {
              setDragged(e.name);
              ev.dataTransfer?.setData(DRAG_TYPE, e.name);
            }}
            onDragEnd={() => setDragged(null)}
            onDragOver={(ev) => {
              if (dragged !== null && e.directory && !e.link && dragged !== e.name) ev.preventDefault();
            }}
            onDrop={(ev) => {
              if (dragged === null || !e.directory || e.link || dragged === e.name) return;
              ev.preventDefault();
              ev.stopPropagation();
              const names = selection.includes(dragged) ? selection.filter((n) => n !== e.name) : [dragged];
              setDragged(null);
              void runBatch("move", entries.filter((x) => names.includes(x.name)), joinPath(path, e.name, platform));
            }}
          >
            {!e.link ? (
              <input type="checkbox" aria-label={`Seleccionar ${printable(e.name)}`} checked={selection.includes(e.name)} onChange={() => toggle(e.name)} />
            ) : (
              <span class="files-row__nocheck" />
            )}
            <button
              type="button"
              class="files-row__name"
              onClick={() => (e.directory && !e.link ? open(joinPath(path, e.name, platform)) : setEntryName(e.name))}
            >
              <Icon name={e.directory && !e.link ? "folder" : "list"} size={14} />
              {printable(e.name)}
            </button>
            <span class="files-row__size">{sizeText(e)}</span>
            <button type="button" class="btn" aria-label={`Acciones · ${printable(e.name)}`} onClick={() => (setEntryName(e.name), setOperation(null))}>
              Acciones
            </button>
          </li>
        )}
      />
    </div>
  );
}

function EntryView({
  platform,
  path,
  entry,
  operation,
  value,
  more,
  cwd,
  onBack,
  onOperation,
  onValue,
  onMore,
  preview,
  done,
}: {
  platform: Platform;
  path: string;
  entry: ToolFileEntry | null;
  operation: FileOperation | null;
  value: string;
  more: boolean;
  cwd: string;
  onBack: () => void;
  onOperation: (op: FileOperation) => void;
  onValue: (value: string) => void;
  onMore: () => void;
  preview: (op: ToolOperation) => void;
  done: (folder: string, name: string | null) => void;
}) {
  const windows = isWindows(platform);
  const typed = operation === "copy" || operation === "move" ? value : value.trim();
  const command = operation ? fileOperationCommand(platform, path, entry, operation, typed) : "";
  const target =
    operation === null || operation === "delete" || typed === ""
      ? null
      : operation === "copy" || operation === "move"
        ? entry && joinPath(typed, entry.name, platform)
        : joinPath(path, typed, platform);
  const exists = toolQuery<boolean>(cwd, "exists", target ?? "", target !== null && command !== "", 120);
  const full = entry ? joinPath(path, entry.name, platform) : path;
  const ready = command !== "" && (operation === "delete" || (!exists.loading && exists.error === undefined && exists.value === false));
  const review = () => {
    if (!operation || !ready) return;
    const checks: PathCheck[] = [...(entry ? [{ path: full, exists: true }] : []), ...(target ? [{ path: target, exists: false }] : [])];
    const op: ToolOperation = {
      label: `${OPERATION_LABELS[operation]} · ${entry ? entry.name : typed}`,
      says: fileOperationSays(platform, path, entry ? [entry] : [], operation, typed),
      command,
      checks,
    };
    if (operation === "rename" && entry && target) {
      op.undo = fileOperationCommand(platform, path, { name: typed, directory: entry.directory, link: false }, "rename", entry.name);
      op.undoChecks = [
        { path: target, exists: true },
        { path: full, exists: false },
      ];
    }
    if (operation === "move" && entry && target) {
      op.undo = fileOperationCommand(platform, typed, { name: entry.name, directory: entry.directory, link: false }, "move", path);
      op.undoChecks = [
        { path: target, exists: true },
        { path: full, exists: false },
      ];
    }
    if (operation === "delete") {
      op.warning = windows
        ? entry?.directory
          ? "Se enviará la carpeta completa a la papelera."
          : "Se enviará el archivo a la papelera."
        : "El borrado es permanente. Solo se admiten archivos y carpetas vacías.";
    }
    op.success = () => {
      if (operation === "delete") done(path, null);
      else if (operation === "copy" || operation === "move") done(typed, entry?.name ?? null);
      else done(path, typed);
    };
    preview(op);
  };
  const opButton = (op: FileOperation, label = OPERATION_LABELS[op], danger = false) => (
    <button type="button" class={danger ? "btn btn--danger" : "btn"} aria-pressed={operation === op} onClick={() => onOperation(op)}>
      {label}
    </button>
  );
  return (
    <div class="tool-form files-entry">
      <button type="button" class="btn files-entry__back" onClick={onBack}>
        <Icon name="back" size={14} /> Volver a archivos
      </button>
      <p class="mono files-entry__path">{printable(full)}</p>
      {entry && (
        <div class="tool-actions">
          {!entry.link && opButton("rename")}
          {!entry.link && opButton("move")}
          {!entry.link && opButton("copy")}
          <button type="button" class="btn" aria-expanded={more} onClick={onMore}>
            Más…
          </button>
        </div>
      )}
      {entry && more && (
        <div class="tool-actions">
          <button type="button" class="btn" onClick={() => void actions.revealPath(full)}>
            Mostrar
          </button>
          <button type="button" class="btn" onClick={() => void actions.copyText(full, "Ruta")}>
            Copiar ruta
          </button>
          {!entry.link && opButton("delete", "Eliminar", true)}
        </div>
      )}
      {(operation === "copy" || operation === "move") && (
        <div class="tool-actions">
          <button
            type="button"
            class="btn"
            onClick={() => void pickFolder("Carpeta de destino", path).then((p) => p && onValue(p))}
          >
            Elegir destino
          </button>
          {value !== "" && <span class="mono">{printable(value)}</span>}
        </div>
      )}
      {(operation === "file" || operation === "folder" || operation === "rename") && (
        <ToolTextField
          label={operation === "rename" ? "Nuevo nombre" : OPERATION_LABELS[operation]}
          hint={operation === "file" ? "archivo.txt" : "Nombre"}
          value={value}
          change={onValue}
        />
      )}
      {operation && (
        <div class="tool-actions">
          <button type="button" class={operation === "delete" ? "btn btn--danger" : "btn btn--primary"} disabled={!ready} onClick={review}>
            {operation === "delete" ? "Revisar eliminación" : "Revisar comando"}
          </button>
          {command !== "" && exists.value === true ? (
            <span class="tool-warn">El destino ya existe.</span>
          ) : command !== "" && exists.error !== undefined ? (
            <span class="tool-warn">{printable(exists.error, true)}</span>
          ) : command === "" && (typed !== "" || operation === "delete") ? (
            <span class="tool-warn">Revisa el nombre y el destino. Deben ser válidos y distintos del original.</span>
          ) : null}
        </div>
      )}
    </div>
  );
}

const RENAME_WARNING = "Se modificarán los nombres indicados. Si un paso falla, los anteriores pueden haber terminado.";

export function BatchRenameTool({ cwd, preview }: ToolFormProps) {
  const { platform } = useToolContext();
  const [find, setFind] = toolField("find", "");
  const [replace, setReplace] = toolField("replace", "");
  return (
    <ToolLoader
      load={listFiles}
      path={cwd}
      content={(l) => {
        const plan = batchRenamePlan(l.entries, platform, cwd, find, replace);
        const steps: ToolStep[] = plan.rows.map((r) => {
          const from = joinPath(cwd, r.name, platform);
          const to = joinPath(cwd, r.next, platform);
          return {
            command: r.command,
            undo: r.undo,
            checks: [
              { path: from, exists: true },
              { path: to, exists: false },
            ],
            undoChecks: [
              { path: to, exists: true },
              { path: from, exists: false },
            ],
          };
        });
        return (
          <div class="tool-form rename-tool">
            <ToolTextField label="Texto que buscar" hint="Ej. informe" value={find} change={setFind} />
            <ToolTextField label="Sustituir por" hint="Ej. resumen" value={replace} change={setReplace} />
            <div class="tool-actions">
              <CommandButton
                label={`Renombrar · ${plan.rows.length}`}
                says={`Cambiar «${find}» por «${replace}» en el nombre de ${plan.rows.length === 1 ? "1 archivo" : `${plan.rows.length} archivos`} de ${cwd}, sin sobrescribir ninguno.`}
                command={plan.command}
                steps={plan.rows.length > 0 ? steps : undefined}
                warning={RENAME_WARNING}
                tone="filled"
                preview={preview}
              />
            </div>
            <p class="tool-note">
              {tooLong(plan.command) ? "Se ejecutará por partes. Puedes deshacer los cambios completados." : "Solo archivos de esta carpeta. No se sobrescriben nombres existentes."}
            </p>
            <ToolList
              list={plan.rows}
              empty={find !== "" ? "Ningún nombre contiene ese texto." : "Escribe el texto que quieres cambiar para ver los nombres antes y después."}
              render={(r) => (
                <li key={r.name} class="tool-row rename-row">
                  <span class="mono">{printable(r.name)}</span>
                  <span aria-hidden="true">→</span>
                  <span class="mono">{printable(r.next)}</span>
                  {r.command === "" && <span class="tool-warn">{r.reason}</span>}
                </li>
              )}
            />
          </div>
        );
      }}
    />
  );
}

interface ArchiveSummary {
  files: number;
  hidden: number;
  size: number;
  links: number;
}

export function ArchiveTool({ tool, cwd, preview }: ToolFormProps) {
  const zip = tool === "zip";
  const { platform } = useToolContext();
  const windows = isWindows(platform);
  const [source, setSource] = toolField("source", "");
  const [name, setName] = toolField("name", "");
  const [dest, setDest] = toolField("dest", cwd);
  const [hidden, setHidden] = useState(false);
  const file = archiveName(name, zip);
  const target = file === "" ? "" : joinPath(dest, file, platform);
  const valid = file !== "" && fileOperationCommand(platform, dest, null, zip ? "file" : "folder", file) !== "";
  const exists = toolQuery<boolean>(cwd, "exists", target, valid, 200);
  const summarise = zip && windows && source.trim() !== "";
  const summary = toolQuery<ArchiveSummary[]>(cwd, "archive", source.trim(), summarise, 200);
  const first = summary.value?.[0];
  const inside = zip && source.trim() !== "" && target !== "" && atOrBelow(source.trim(), target, windows);
  const isZip = source.trim().toLowerCase().endsWith(".zip");
  let allowed = valid && exists.value === false && !inside;
  if (zip && windows) allowed &&= !!first && (hidden || first.files === 0 || first.hidden < first.files);
  if (!zip) allowed &&= isZip;
  const command = allowed ? archiveCommand(source.trim(), target, zip, hidden, windows) : "";
  const testing = (valid && exists.loading) || (summarise && summary.loading);
  let warning: string | null = null;
  if (summary.error !== undefined && summarise) warning = printable(summary.error, true);
  else if (exists.error !== undefined && valid) warning = printable(exists.error, true);
  else if (!zip && source.trim() !== "" && !isZip) warning = "Elige un archivo con la extensión .zip.";
  else if (inside) warning = "Elige un destino fuera del origen.";
  else if (valid && exists.value === true) warning = "Ese destino ya existe. Elige otro nombre.";
  else if (name.trim() !== "" && !valid) warning = "Nombre no válido.";
  const choose = (p: string | null) => {
    if (!p) return;
    setSource(p);
    setName(lastComponent(p).replace(/\.zip$/i, ""));
    setHidden(false);
  };
  const checks: PathCheck[] = [
    { path: source.trim(), exists: true },
    { path: target, exists: false },
  ];
  return (
    <div class="tool-form archive-tool">
      <ToolTextField
        label={zip ? "Origen" : "Archivo ZIP"}
        hint={zip ? "Ruta del archivo o carpeta" : "Ruta del archivo .zip"}
        value={source}
        change={(v) => {
          setSource(v);
          setHidden(false);
        }}
      >
        <button type="button" class="btn" onClick={() => void pickPath("file", cwd).then(choose)}>
          Archivo…
        </button>
        {zip && (
          <button type="button" class="btn" onClick={() => void pickPath("directory", cwd).then(choose)}>
            Carpeta…
          </button>
        )}
      </ToolTextField>
      {first && summarise && (
        <p class="tool-line">
          {`${countOf(first.files, "archivo", "archivos")} · ${formatBytes(first.size)} en origen · ${countOf(first.links, "enlace excluido", "enlaces excluidos")} · ${countOf(hidden ? 0 : first.hidden, "archivo oculto omitido", "archivos ocultos omitidos")}`}
        </p>
      )}
      <ToolTextField label={zip ? "Nombre del ZIP" : "Carpeta nueva"} hint={zip ? "archivo.zip" : "Nombre de la carpeta"} value={name} change={setName}>
        <button type="button" class="btn" onClick={() => void pickFolder("Carpeta de destino", dest).then((p) => p && setDest(p))}>
          Cambiar destino
        </button>
      </ToolTextField>
      {zip && (
        <label class="tool-check">
          <input type="checkbox" checked={hidden} onChange={(e) => setHidden(e.currentTarget.checked)} /> Incluir archivos ocultos y nombres con punto
          inicial. Pueden contener secretos.
        </label>
      )}
      {testing && <p class="tool-status">Comprobando archivos…</p>}
      {!testing && warning && <p class="tool-warn">{warning}</p>}
      <div class="tool-foot">
        <span>
          Destino · <span class="mono">{printable(target || dest)}</span>
        </span>
        <CommandButton
          label={zip ? "Crear ZIP" : "Extraer"}
          says={
            zip
              ? `Comprimir ${source.trim()} en el archivo ZIP ${target}${hidden ? ", con los archivos ocultos" : ", sin los archivos ocultos"}, y comprobar que se lee bien.`
              : `Extraer el archivo ZIP ${source.trim()} en la carpeta nueva ${target}.`
          }
          command={command}
          warning={zip ? "Revisa los archivos incluidos antes de compartir el ZIP." : "Extrae solo archivos de origen conocido."}
          openPath={zip ? dest : target}
          checks={checks}
          tone="filled"
          preview={preview}
        />
      </div>
    </div>
  );
}

export const FILE_FORMS: ToolForms = {
  files: FilesTool,
  rename: BatchRenameTool,
  zip: ArchiveTool,
  unzip: ArchiveTool,
};
