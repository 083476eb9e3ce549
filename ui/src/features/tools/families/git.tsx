// The git tools for the repository of the working folder: branches, the history as a lane graph
// with show and revert, clone, stash, remotes, conflicts and merge. Every change is a reviewed
// git command in the folder's terminal, or the branch switch of the core.

import type { ComponentType } from "preact";
import { useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api } from "../../../lib/api";
import { formatNumber } from "../../../lib/format";
import { joinPath } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import { folderInfoOf } from "../../../lib/selectors";
import { useStore } from "../../../lib/store";
import type { Commit, InspectRow } from "../../../lib/types";
import { CommandButton, ToolFilter, ToolList, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { InspectionList, type RowAction } from "../kit/inspection";
import { LoadFailure, Loading, useLoad } from "../kit/loader";
import { matchesAllWords } from "../kit/match";
import { gitRefName, hexId, identifierName, shellQuote } from "../kit/quote";
import { toolQuery } from "../kit/query";
import { recipeForm, type RecipeSpec } from "../kit/recipe";
import { isWindows, useToolContext, type ToolFormProps, type ToolOperation } from "../operation";
import {
  cloneTarget,
  conflictPathspec,
  historyGraph,
  isRepositoryUrl,
  mergeCommand,
  revertCommand,
  showCommand,
  stashPopCommand,
  stashPushCommand,
} from "./git-logic";
import type { ToolForms } from "./types";

export const STATE_WARNING = "Esta operación cambiará el estado del proyecto. Revisa los cambios pendientes.";
const BAD_BRANCH = "Git rechaza este nombre. Evita espacios, dos puntos, secuencias «..» y terminaciones «.lock».";

const localBranches = (cwd: string) => api.localBranches(cwd);
const history = (p: { cwd: string; limit: number }) => api.toolHistory(p.cwd, p.limit);

type Operation = "merge" | "rebase" | "revert" | "cherry-pick" | "bisect" | null;

function useOperation(cwd: string): Operation | undefined {
  const q = toolQuery<Operation>(cwd, "operation");
  return q.loading || q.error !== undefined ? undefined : (q.value ?? null);
}

// A name shown in a command that only the core runs: quoted when the shell would read it otherwise.
function shownName(name: string): string {
  return /^[A-Za-z0-9._/-]+$/.test(name) ? name : shellQuote(name, false);
}

// ---- branches ----

function BranchesTool({ cwd, preview, terminal }: ToolFormProps) {
  const [query, setQuery] = toolField("query", "");
  const current = useStore((s) => folderInfoOf(s, cwd)?.branch ?? null);
  const branches = useLoad(localBranches, cwd);
  const name = query.trim();
  const check = toolQuery<boolean>(cwd, "branch", name, name !== "", 180);
  if (branches.error !== undefined) return <LoadFailure error={branches.error} />;
  if (!branches.value) return <Loading />;
  const list = branches.value;
  const taken = list.includes(name);
  const accepted = check.value === true && !check.loading;
  return (
    <div class="tool-form branches-tool">
      <ToolFilter value={query} change={setQuery} label="Buscar o crear rama" autoFocus />
      {name !== "" && (
        <p class="tool-hint" role="status">
          {taken ? "Ya existe una rama con ese nombre." : check.loading ? "Comprobando nombre…" : accepted ? "" : BAD_BRANCH}
        </p>
      )}
      <div class="tool-actions">
        <CommandButton
          label="Crear rama y cambiar a ella"
          text="Crear y cambiar"
          command={name === "" ? "" : `git switch -c ${shownName(name)}`}
          disabled={!terminal || !accepted || taken}
          perform={() => api.switchBranch(terminal ?? "", cwd, name, true)}
          tone="tinted"
          preview={preview}
        />
      </div>
      <ToolList
        list={list.filter((b) => matchesAllWords(b, query))}
        render={(b) => (
          <li key={b} class="tool-row">
            <span class="mono">{printable(b)}</span>
            {b === current ? (
              <span class="tag">Actual</span>
            ) : (
              <CommandButton
                label={`Cambiar a ${b}`}
                text="Cambiar"
                command={`git switch --no-guess -- ${shownName(b)}`}
                disabled={!terminal}
                perform={async () => {
                  await api.switchBranch(terminal ?? "", cwd, b);
                  await actions.refreshFolderInfo(cwd);
                }}
                preview={preview}
              />
            )}
          </li>
        )}
      />
    </div>
  );
}

// ---- history and revert ----

function HistoryRow({ c, graph, revert, preview }: { c: Commit; graph: string; revert: boolean; preview: (op: ToolOperation) => void }) {
  const merge = c.parents.length > 1;
  return (
    <li class="tool-row history-row">
      <span class="history-row__graph mono" title={printable(c.parents.join(" "))} aria-hidden="true">
        {graph}
      </span>
      <div class="tool-row__main">
        <strong>{printable(c.subject)}</strong>
        <span class="tool-row__detail">{`${printable(c.author)} · ${printable(c.date)}${merge ? " · Fusión, elige el padre desde Git" : ""}`}</span>
      </div>
      <div class="tool-row__actions">
        <button type="button" class="btn mono" title="Copiar hash" onClick={() => void actions.copyText(c.hash, "Hash")}>
          {printable(c.hash.slice(0, 8))}
        </button>
        <CommandButton
          label={`${revert ? "Parche inverso" : "Ver cambios"} · ${c.hash}`}
          text={revert ? "Parche inverso" : "Ver cambios"}
          command={showCommand(c.hash, revert)}
          readOnly
          alternate
          preview={preview}
        />
        {!merge && (
          <CommandButton
            label={`Revertir · ${c.hash}`}
            text="Revertir"
            command={revertCommand(c.hash)}
            warning="Se creará un commit inverso. Revisa antes el parche."
            tone="destructive"
            preview={preview}
          />
        )}
      </div>
    </li>
  );
}

function HistoryTool({ tool, cwd, preview }: ToolFormProps) {
  const revert = tool === "revert";
  const [limit, setLimit] = toolField("limit", 50);
  const [filter, setFilter] = toolField("filter", "");
  const op = useOperation(cwd);
  const got = useLoad(history, { cwd, limit });
  if (got.error !== undefined) return <LoadFailure error={got.error} />;
  if (!got.value) return <Loading />;
  const commits = Array.isArray(got.value) ? got.value : [];
  const graph = historyGraph(commits);
  const rows = commits.map((c, i) => ({ c, g: graph[i] })).filter(({ c }) => matchesAllWords(`${c.hash} ${c.subject} ${c.author}`, filter));
  return (
    <div class="tool-form history-tool">
      <ToolFilter value={filter} change={setFilter} label="Buscar por autor, mensaje o hash" autoFocus />
      <p class="tool-count">
        {`${formatNumber(rows.length)} ${rows.length === 1 ? "commit" : "commits"}`}
        {commits.length === limit && limit < 1000 && (
          <button type="button" class="btn" onClick={() => setLimit(limit + 50)}>
            Cargar más
          </button>
        )}
      </p>
      {op === "revert" && (
        <div class="tool-actions">
          <CommandButton label="Continuar" command="git revert --continue" warning={STATE_WARNING} preview={preview} />
          <CommandButton label="Abortar" command="git revert --abort" warning={STATE_WARNING} tone="destructive" preview={preview} />
        </div>
      )}
      <ToolList
        list={rows}
        empty={filter.trim() !== "" ? "Ningún commit coincide con la búsqueda." : "Todavía no hay commits."}
        render={({ c, g }) => <HistoryRow key={c.hash} c={c} graph={g} revert={revert} preview={preview} />}
      />
    </div>
  );
}

// ---- clone ----

function localRepository(path: string, windows: boolean): boolean {
  return windows ? /^[A-Za-z]:\\/.test(path) : path.startsWith("/");
}

export const CLONE_RECIPE: RecipeSpec = {
  recipe: ({ values, platform }) => {
    const windows = isWindows(platform);
    const repo = values.text.trim();
    const folder = values.extra.trim();
    const quoted = shellQuote(repo, windows);
    const folderQuoted = folder === "" ? "" : shellQuote(folder, windows);
    const ok =
      repo !== "" &&
      quoted !== "" &&
      (isRepositoryUrl(repo) || localRepository(repo, windows)) &&
      (folder === "" || identifierName.test(folder)) &&
      cloneTarget(repo, folder) !== "";
    return {
      fields: [
        { label: "Repositorio", hint: "https://github.com/usuario/proyecto.git", picker: "directory" },
        { label: "Carpeta opcional", hint: "Nombre del proyecto", key: "extra" },
      ],
      note: "Elige una carpeta local, una URL HTTPS sin credenciales o git@servidor:ruta.",
      actions: [{ label: "Clonar aquí", command: ok ? `git clone -- ${quoted}${folder ? ` ${folderQuoted}` : ""}` : "" }],
    };
  },
  program: () => "git",
  target: ({ values, cwd, platform }) => {
    const name = cloneTarget(values.text, values.extra);
    return values.text.trim() === "" || name === "" ? null : joinPath(cwd, name, platform);
  },
};

// ---- stash ----

function StashHeader({ cwd, preview }: { cwd: string; preview: (op: ToolOperation) => void }) {
  const { platform } = useToolContext();
  const [fresh, setFresh] = toolField("fresh", false);
  const [message, setMessage] = toolField("input", "");
  const files = toolQuery<string>(cwd, "stashFiles");
  const lines = (files.value ?? "").split("\n").filter((l) => l.trim() !== "" && (fresh || !l.startsWith("??")));
  // With nothing to set apart git only says so: the button waits for a change it would take.
  const nothing = !files.loading && files.error === undefined && lines.length === 0;
  return (
    <div class="tool-form stash-head">
      <label class="tool-check">
        <input type="checkbox" checked={fresh} onChange={(e) => setFresh(e.currentTarget.checked)} /> Incluir archivos nuevos
      </label>
      {files.loading ? (
        <p class="tool-status">Cargando…</p>
      ) : files.error !== undefined ? (
        <p class="tool-alert" role="alert">
          {printable(files.error, true)}
        </p>
      ) : lines.length === 0 ? (
        <p class="tool-empty">Sin archivos con cambios</p>
      ) : (
        <pre class="mono tool-pre">{printable(lines.join("\n"), true)}</pre>
      )}
      <ToolTextField label="Mensaje opcional" hint="Describe los cambios" value={message} change={setMessage} />
      <div class="tool-actions">
        <CommandButton
          label="Guardar cambios"
          command={nothing ? "" : stashPushCommand(fresh, message, isWindows(platform))}
          warning={fresh ? "Se incluirán los archivos nuevos." : "Se apartarán los cambios de los archivos con seguimiento."}
          tone="filled"
          preview={preview}
        />
      </div>
    </div>
  );
}

function StashTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  const actionsOf = (r: InspectRow): RowAction[] => {
    if (!hexId.test(r.id)) return [];
    const index = typeof r.value === "number" ? r.value : -1;
    return [
      { label: "Ver cambios", command: `git --no-pager stash show -p ${r.id}` },
      { label: "Aplicar y retirar", command: stashPopCommand(r.id, index, isWindows(platform)), warning: "Si la aplicación falla, Git conservará la copia." },
      { label: "Aplicar", command: `git stash apply ${r.id}`, warning: "Los cambios se aplicarán sin borrar la copia guardada." },
    ];
  };
  return <InspectionList {...props} spec={{ header: () => <StashHeader cwd={props.cwd} preview={props.preview} />, actions: actionsOf }} />;
}

// ---- remotes ----

function RemotesHeader({ preview }: { preview: (op: ToolOperation) => void }) {
  const { platform } = useToolContext();
  const [name, setName] = toolField("input", "");
  const [url, setUrl] = toolField("url", "");
  const n = name.trim();
  const u = url.trim();
  const quoted = shellQuote(u, isWindows(platform));
  const ok = gitRefName.test(n) && isRepositoryUrl(u) && quoted !== "";
  return (
    <div class="tool-form remotes-head">
      <ToolTextField label="Nombre" hint="origin" value={name} change={setName} />
      <ToolTextField label="URL del repositorio" hint="HTTPS o git@servidor:ruta" value={url} change={setUrl} />
      <div class="tool-actions">
        <CommandButton label="Añadir remoto" command={ok ? `git remote add ${n} ${quoted}` : ""} tone="filled" preview={preview} />
        <CommandButton
          label="Cambiar URL"
          command={ok ? `git remote set-url ${n} ${quoted}` : ""}
          warning={`Se sustituirá la URL de ${n}. Comprueba el destino.`}
          preview={preview}
        />
      </div>
    </div>
  );
}

function RemotesTool(props: ToolFormProps) {
  const actionsOf = (r: InspectRow): RowAction[] =>
    gitRefName.test(r.id)
      ? [
          { label: "Actualizar", command: `git fetch ${r.id}` },
          { label: "Quitar", command: `git remote remove ${r.id}`, warning: "Se quitarán la referencia local y sus ramas de seguimiento." },
        ]
      : [];
  return <InspectionList {...props} spec={{ header: () => <RemotesHeader preview={props.preview} />, actions: actionsOf }} />;
}

// ---- conflicts ----

interface ConflictSides {
  ours: string | null;
  theirs: string | null;
  markers: boolean | null;
}

function ConflictCompare({ cwd, path, pathspec, preview }: { cwd: string; path: string; pathspec: string; preview: (op: ToolOperation) => void }) {
  const q = toolQuery<ConflictSides>(cwd, "conflict", path);
  if (q.loading) return <p class="tool-status">Cargando…</p>;
  if (q.error !== undefined)
    return (
      <p class="tool-alert" role="alert">
        {printable(q.error, true)}
      </p>
    );
  const v = q.value;
  if (!v) return null;
  const side = (title: string, text: string | null) => (
    <div class="conflict-side">
      <h4>{title}</h4>
      <pre class="mono tool-pre">{text === null ? "Ausente o no legible" : printable(text, true)}</pre>
    </div>
  );
  return (
    <div class="conflict-compare">
      <div class="conflict-sides">
        {side("Actual · ours", v.ours)}
        {side("Entrante · theirs", v.theirs)}
      </div>
      <p class="tool-line">
        {v.markers === false ? "No se detectan marcadores." : v.markers === true ? "Quedan marcadores de conflicto." : "No se pudo verificar el archivo."}
      </p>
      {v.markers === false && (
        <CommandButton label={`Marcar resuelto · ${path}`} text="Marcar resuelto" command={`git add -- ${pathspec}`} warning="Confirma que revisaste el archivo." tone="filled" preview={preview} />
      )}
    </div>
  );
}

function ConflictsHeader({ op, left, preview }: { op: Operation | undefined; left: number; preview: (op: ToolOperation) => void }) {
  if (!op) return null;
  // A bisect has nothing to continue: it ends by going back to where it started.
  if (op === "bisect")
    return (
      <div class="tool-actions">
        <p class="tool-note">Hay una búsqueda con bisect en curso.</p>
        <CommandButton label="Terminar bisect" command="git bisect reset" warning={STATE_WARNING} tone="destructive" preview={preview} />
      </div>
    );
  return (
    <div class="tool-actions">
      {left > 0 ? (
        <p class="tool-note">Resuelve los archivos pendientes para continuar.</p>
      ) : op === "merge" ? (
        <CommandButton label="Finalizar fusión" command="git commit --no-edit" warning={STATE_WARNING} tone="filled" preview={preview} />
      ) : (
        <CommandButton label={`Continuar ${op}`} command={`git ${op} --continue`} warning={STATE_WARNING} tone="filled" preview={preview} />
      )}
      <CommandButton
        label={op === "merge" ? "Abortar fusión" : `Abortar ${op}`}
        command={`git ${op} --abort`}
        warning={STATE_WARNING}
        tone="destructive"
        preview={preview}
      />
    </div>
  );
}

function ConflictsTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  const windows = isWindows(platform);
  const op = useOperation(props.cwd);
  const [open, setOpen] = useState<string[]>([]);
  const toggle = (id: string) => setOpen(open.includes(id) ? open.filter((x) => x !== id) : [...open, id]);
  const actionsOf = (r: InspectRow): RowAction[] => {
    const ps = conflictPathspec(r.id, windows);
    if (ps === "") return [];
    return [
      { label: "Diferencias", command: `git --no-pager diff -- ${ps}` },
      {
        label: "Versión actual",
        command: `git checkout --ours -- ${ps}`,
        warning: "Se sobrescribirá este archivo con la versión ours. En un rebase, revisa qué lado representa.",
      },
      {
        label: "Versión entrante",
        command: `git checkout --theirs -- ${ps}`,
        warning: "Se sobrescribirá este archivo con la versión theirs. En un rebase, revisa qué lado representa.",
      },
      { label: open.includes(r.id) ? "Ocultar comparación" : "Comparar versiones", onClick: () => toggle(r.id), pressed: open.includes(r.id) },
    ];
  };
  return (
    <InspectionList
      {...props}
      spec={{
        header: (_rows, result) => <ConflictsHeader op={op} left={result.rows.length} preview={props.preview} />,
        actions: actionsOf,
        below: (r) => {
          const ps = conflictPathspec(r.id, windows);
          return open.includes(r.id) && ps !== "" ? <ConflictCompare cwd={props.cwd} path={r.id} pathspec={ps} preview={props.preview} /> : null;
        },
      }}
    />
  );
}

// ---- merge ----

function MergeCard({ cwd, branch, into, preview }: { cwd: string; branch: string; into: string; preview: (op: ToolOperation) => void }) {
  const { platform } = useToolContext();
  const [shown, setShown] = useState(false);
  const diff = toolQuery<string>(cwd, "merge", branch, shown);
  return (
    <li class="tool-row merge-card">
      <div class="tool-row__main">
        <strong class="mono">{`${printable(branch)} → ${printable(into)}`}</strong>
      </div>
      <div class="tool-row__actions">
        <button type="button" class="btn" aria-pressed={shown} onClick={() => setShown(!shown)}>
          {shown ? "Ocultar comparación" : "Comparar"}
        </button>
        {shown && diff.value !== undefined && (
          <CommandButton
            label={`Fusionar · ${branch}`}
            text="Fusionar"
            command={mergeCommand(branch, isWindows(platform))}
            warning={`Se fusionará ${branch} en ${into}.`}
            tone="filled"
            preview={preview}
          />
        )}
      </div>
      {shown &&
        (diff.loading ? (
          <p class="tool-status">Comparando…</p>
        ) : diff.error !== undefined ? (
          <p class="tool-alert" role="alert">
            {printable(diff.error, true)}
          </p>
        ) : (
          <pre class="mono tool-pre">{diff.value?.trim() ? printable(diff.value, true) : "Sin diferencias"}</pre>
        ))}
    </li>
  );
}

function MergeTool({ cwd, preview }: ToolFormProps) {
  const current = useStore((s) => folderInfoOf(s, cwd)?.branch ?? null);
  const op = useOperation(cwd);
  const branches = useLoad(localBranches, cwd);
  if (branches.error !== undefined) return <LoadFailure error={branches.error} />;
  if (!branches.value) return <Loading />;
  const into = current ?? "HEAD";
  const others = branches.value.filter((b) => b !== current);
  return (
    <div class="tool-form merge-tool">
      <p class="tool-line">
        Destino · <span class="mono">{printable(into)}</span>
      </p>
      {op === "merge" && (
        <div class="tool-actions">
          <CommandButton label="Abortar fusión" command="git merge --abort" warning={STATE_WARNING} tone="destructive" preview={preview} />
        </div>
      )}
      <ToolList
        list={others}
        empty="No hay otras ramas locales para fusionar."
        render={(b) => <MergeCard key={b} cwd={cwd} branch={b} into={into} preview={preview} />}
      />
    </div>
  );
}

export const NOT_REPOSITORY = "No es un repositorio Git";

const isRepository = (cwd: string) => api.folderInfo(cwd).then((info) => info.git);

// A git tool asks git nothing outside a repository, whose usage text would be all it showed: it
// says so, as «Cambios de Git» does. A folder the core cannot tell about leaves the tool to say why.
function inRepository(Form: ComponentType<ToolFormProps>): ComponentType<ToolFormProps> {
  return function RepositoryTool(props: ToolFormProps) {
    const repo = useLoad(isRepository, props.cwd);
    if (repo.value === false)
      return (
        <p class="result-empty" role="status">
          {NOT_REPOSITORY}
        </p>
      );
    if (repo.value === undefined && repo.error === undefined) return <Loading />;
    return <Form {...props} />;
  };
}

export const GIT_FORMS: ToolForms = {
  branches: inRepository(BranchesTool),
  history: inRepository(HistoryTool),
  revert: inRepository(HistoryTool),
  clone: recipeForm(CLONE_RECIPE),
  stash: inRepository(StashTool),
  remotes: inRepository(RemotesTool),
  conflicts: inRepository(ConflictsTool),
  merge: inRepository(MergeTool),
};
