// Development tools: new projects, node versions, Python environments and session variables as
// recipes; the project's dependencies with their package manager; the programs and the PATH the
// program sees; and applications through winget on Windows.

import { useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api } from "../../../lib/api";
import { countOf, formatNumber } from "../../../lib/format";
import { sameFolder } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import type { ToolDependencies } from "../../../lib/types";
import { CommandButton, ToolFilter, ToolList, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { LoadFailure, Loading, useLoad } from "../kit/loader";
import { matchesAllWords } from "../kit/match";
import { ProgramCheck } from "../kit/program-check";
import { toolQuery } from "../kit/query";
import { ToolSelect } from "../kit/select";
import { recipeForm, RecipeTool, type RecipeArgs } from "../kit/recipe";
import { isWindows, useToolContext, type ToolFormProps, type ToolOperation } from "../operation";
import {
  addCommand,
  CHANGE_WARNING,
  changedLines,
  dependencyLine,
  envPrograms,
  MACHINE_WARNING,
  NODE_RECIPE,
  packageCommand,
  parseWingetTable,
  pathDuplicates,
  PROJECT_RECIPE,
  updateCommand,
  VARIABLES_RECIPE,
  venvInterpreter,
  venvName,
  VENV_RECIPE,
  wingetCommand,
} from "./development-logic";
import type { ToolForms } from "./types";

// The names the program check knows; another manager gets no check.
const CHECKED = new Set(["npm", "pnpm", "yarn", "bun"]);

// ---- venv ----

function VenvLine({ values, cwd, platform, probed, preview }: RecipeArgs & { preview: (op: ToolOperation) => void }) {
  const name = venvName(values.text);
  const path = name ? venvInterpreter(cwd, name, platform) : "";
  const state = !probed || probed.loading ? "Comprobando entorno…" : probed.value === true ? "Intérprete encontrado" : probed.value === false ? "Entorno por crear" : (probed.error ?? "");
  return (
    <div class="tool-inline">
      {name && (
        <p class="tool-line">
          {state} · <span class="mono">{printable(path)}</span>
        </p>
      )}
      <CommandButton
        label="Consultar intérprete activo"
        command={isWindows(platform) ? "(Get-Command python -ErrorAction Stop).Source; $env:VIRTUAL_ENV" : "command -v python3; printenv VIRTUAL_ENV || true"}
        readOnly
        preview={preview}
      />
    </div>
  );
}

function VenvTool(props: ToolFormProps) {
  return <RecipeTool {...props} spec={{ ...VENV_RECIPE, notes: (args) => <VenvLine {...args} preview={props.preview} /> }} />;
}

// ---- packages ----

function DependenciesTool({ cwd, preview, terminal }: ToolFormProps) {
  const { seed } = useToolContext();
  const [typed, setTyped] = toolField("package", seed ?? "");
  const [version, setVersion] = toolField("version", "");
  const [dev, setDev] = toolField("dev", false);
  const [group, setGroup] = toolField("group", "");
  // The lines before the last reviewed change, and whether that change succeeded.
  const [before, setBefore] = useState<string[] | null>(null);
  const [changed, setChanged] = useState(false);
  const got = useLoad(api.toolDependencies, cwd);
  const manager = got.value?.manager ?? "";
  const yarn = toolQuery<{ path: string | null; version: string | null }>(cwd, "program", "yarn", manager === "yarn");
  if (got.error !== undefined) return <LoadFailure error={got.error} />;
  if (!got.value) return <Loading />;
  const deps: ToolDependencies = got.value;
  const packages = Array.isArray(deps.packages) ? deps.packages : [];
  const lines = packages.map(dependencyLine);
  const atRoot = sameFolder(cwd, deps.root);
  const name = typed.trim();
  const groups = [...new Set(packages.map((p) => p[2]))];
  const shown = packages.filter((p) => (group === "" || p[2] === group) && matchesAllWords(p[0], name));
  const review = (op: ToolOperation) => {
    setBefore(lines);
    setChanged(false);
    preview({ ...op, success: () => setChanged(true) });
  };
  const change = (command: string) => (atRoot ? command : "");
  const add = addCommand(manager, name, version, dev);
  const yarnVersion = yarn.value?.version ?? null;
  const diff = before && changed ? changedLines(before, lines) : [];
  return (
    <div class="tool-form dependencies-tool">
      {!atRoot && (
        <p class="tool-warn">
          {`Abre la raíz para modificar las dependencias · `}
          <span class="mono">{printable(deps.root)}</span>
          {terminal && (
            <button type="button" class="btn" onClick={() => void actions.cdTerminal(terminal, deps.root)}>
              Abrir aquí
            </button>
          )}
        </p>
      )}
      <div class="tool-inline">
        {CHECKED.has(manager) && <ProgramCheck name={manager} cwd={cwd} compact preview={preview} />}
        <span class="tool-count">{countOf(packages.length, "dependencia", "dependencias")}</span>
        <CommandButton
          label="Instalar dependencias"
          text="Instalar todas"
          command={change(packageCommand(manager, "install", ""))}
          warning={CHANGE_WARNING}
          preview={review}
        />
      </div>
      <div class="tool-inline">
        <ToolFilter value={typed} change={setTyped} label="Buscar o añadir un paquete" autoFocus />
        <ToolSelect label="Tipo de dependencia" value={group} options={[{ value: "", label: "Todas" }, ...groups]} change={setGroup} />
      </div>
      {name !== "" && (
        <div class="tool-inline">
          <ToolTextField label="Versión o etiqueta" hint="Última versión" value={version} change={setVersion} />
          <CommandButton
            label={`Ver versiones · ${name}`}
            text="Ver versiones"
            command={add !== "" || addCommand(manager, name, "", dev) !== "" ? `npm view ${name} versions --json` : ""}
            readOnly
            alternate
            preview={preview}
          />
          <label class="tool-check">
            <input type="checkbox" checked={dev} onChange={(e) => setDev(e.currentTarget.checked)} /> Desarrollo
          </label>
          <CommandButton label={`Instalar ${name}`} text="Instalar" command={change(add)} warning={CHANGE_WARNING} tone="filled" preview={review} />
        </div>
      )}
      {diff.length > 0 && <pre class="mono tool-pre tool-diff">{diff.map((l) => printable(l)).join("\n")}</pre>}
      <ToolList
        list={shown}
        empty={name !== "" ? "No hay dependencias instaladas que coincidan." : "No hay paquetes en este grupo."}
        render={([pkg, v, g]) => (
          <li key={`${g}-${pkg}`} class="tool-row">
            <div class="tool-row__main">
              <strong>{printable(pkg)}</strong>
              <span class="tool-row__detail">{printable(`${v} · ${g}`)}</span>
            </div>
            <div class="tool-row__actions">
              <CommandButton
                label={`Actualizar ${pkg}`}
                text="Actualizar"
                command={change(updateCommand(manager, pkg, yarnVersion))}
                warning={CHANGE_WARNING}
                preview={review}
              />
              <CommandButton
                label={`Quitar ${pkg}`}
                text="Quitar"
                command={change(packageCommand(manager, "remove", pkg))}
                warning={CHANGE_WARNING}
                tone="destructive"
                preview={review}
              />
            </div>
          </li>
        )}
      />
    </div>
  );
}

// ---- env ----

function EnvironmentTool({ cwd, preview }: ToolFormProps) {
  const { platform } = useToolContext();
  const windows = isWindows(platform);
  const paths = toolQuery<string[]>(cwd, "paths");
  const dirs = Array.isArray(paths.value) ? paths.value.filter((d): d is string => typeof d === "string") : [];
  const repeated = pathDuplicates(dirs, windows);
  return (
    <div class="tool-form env-tool">
      <p class="tool-note">Entorno de Tevask al iniciar la aplicación. La terminal puede tener cambios de sesión.</p>
      {envPrograms(platform).map((p) => (
        <ProgramCheck key={p} name={p} cwd={cwd} preview={preview} />
      ))}
      <details class="env-paths">
        <summary>{`Directorios del PATH · ${formatNumber(dirs.length)}`}</summary>
        {paths.error !== undefined && (
          <p class="tool-alert" role="alert">
            {printable(paths.error, true)}
          </p>
        )}
        <ul class="tool-list">
          {dirs.map((d, i) => (
            <li key={i} class="tool-row mono">
              {repeated[i] && <span class="tag">Duplicado · </span>}
              {d === "" ? "(entrada vacía: la carpeta actual)" : printable(d)}
            </li>
          ))}
        </ul>
      </details>
    </div>
  );
}

// ---- winget ----

interface WingetRequest {
  kind: "search" | "installed" | "updates";
  query: string;
}

interface Selection {
  filter: string;
  setFilter: (v: string) => void;
  selected: string;
  setSelected: (v: string) => void;
}

function WingetList({
  cwd,
  request,
  preview,
  pick: { filter, setFilter, selected, setSelected },
}: {
  cwd: string;
  request: WingetRequest;
  preview: (op: ToolOperation) => void;
  pick: Selection;
}) {
  const q = toolQuery<string>(cwd, request.kind, request.query);
  if (q.error !== undefined)
    return (
      <p class="tool-alert" role="alert">
        {printable(q.error, true)}
      </p>
    );
  if (q.loading) return <p class="tool-status">Consultando la fuente winget…</p>;
  const raw = typeof q.value === "string" ? q.value : "";
  const rows = parseWingetTable(raw);
  const shown = rows.filter((r) => matchesAllWords(`${r.name} ${r.id}`, filter));
  const chosen = rows.find((r) => r.id === selected);
  return (
    <>
      {rows.length > 0 && (
        <>
          <ToolFilter value={filter} change={setFilter} label="Filtrar resultados" />
          <p class="tool-count">{countOf(shown.length, "identificador completo", "identificadores completos")}</p>
          <ToolList
            list={shown}
            render={(r) => (
              <li key={r.id} class="tool-row">
                <div class="tool-row__main">
                  <strong>{printable(r.name)}</strong>
                  <span class="tool-row__detail mono">{printable(`${r.id} · ${r.version}${r.next ? ` → ${r.next}` : ""}`)}</span>
                </div>
                <button type="button" class="btn" aria-pressed={r.id === selected} onClick={() => setSelected(r.id)}>
                  {r.id === selected ? "Seleccionada" : "Seleccionar"}
                </button>
              </li>
            )}
          />
        </>
      )}
      {chosen && (
        <div class="tool-inline">
          <span class="mono">{printable(chosen.id)}</span>
          {(
            [
              ["Instalar", "install"],
              ["Actualizar", "upgrade"],
              ["Desinstalar", "uninstall"],
            ] as const
          ).map(([label, verb]) => (
            <CommandButton
              key={verb}
              label={`${label} · ${chosen.id}`}
              text={label}
              command={wingetCommand(verb, chosen.id)}
              warning={MACHINE_WARNING}
              tone={verb === "uninstall" ? "destructive" : "gray"}
              preview={preview}
            />
          ))}
        </div>
      )}
      <details class="winget-raw" open={rows.length === 0}>
        <summary>Salida original · solo se pueden seleccionar ID completos</summary>
        <pre class="mono tool-pre">{printable(raw, true)}</pre>
      </details>
    </>
  );
}

function WingetTool({ cwd, preview }: ToolFormProps) {
  const { platform, reload } = useToolContext();
  const [query, setQuery] = toolField("query", "");
  const [request, setRequest] = toolField<WingetRequest | null>("request", null);
  const [selected, setSelected] = toolField("selected", "");
  const [filter, setFilter] = useState("");
  if (!isWindows(platform)) return <p class="tool-empty">Requiere Windows.</p>;
  // A button asks again even for the same request, and starts without a selection or filter.
  const ask = (kind: WingetRequest["kind"]) => {
    const next = { kind, query: kind === "search" ? query.trim() : "" };
    if (request && request.kind === next.kind && request.query === next.query) reload();
    setRequest(next);
    setSelected("");
    setFilter("");
  };
  const text = query.trim();
  return (
    <div class="tool-form winget-tool">
      <ProgramCheck name="winget" cwd={cwd} compact preview={preview} />
      <ToolFilter value={query} change={setQuery} label="Nombre o ID" />
      <div class="tool-actions">
        <button type="button" class="btn btn--primary" disabled={text === "" || text.startsWith("-")} onClick={() => ask("search")}>
          Buscar
        </button>
        <button type="button" class="btn" aria-pressed={request?.kind === "installed"} onClick={() => ask("installed")}>
          Instaladas
        </button>
        <button type="button" class="btn" aria-pressed={request?.kind === "updates"} onClick={() => ask("updates")}>
          Actualizaciones
        </button>
      </div>
      {request ? (
        <WingetList cwd={cwd} request={request} preview={preview} pick={{ filter, setFilter, selected, setSelected }} />
      ) : (
        <p class="tool-empty">Busca una aplicación por nombre o consulta las que ya tienes instaladas.</p>
      )}
    </div>
  );
}

export const DEVELOPMENT_FORMS: ToolForms = {
  project: recipeForm(PROJECT_RECIPE),
  node: recipeForm(NODE_RECIPE),
  venv: VenvTool,
  variables: recipeForm(VARIABLES_RECIPE),
  packages: DependenciesTool,
  env: EnvironmentTool,
  winget: WingetTool,
};
