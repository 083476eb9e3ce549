import { useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { formatNumber } from "../../../lib/format";
import { errorNotice } from "../../../lib/notices";
import { joinPath } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import { useStore } from "../../../lib/store";
import type { Activity, GitChange, GitResult } from "../../../lib/types";
import { DiffSheet } from "./diff";
import { groupRule, omittedLine, pushLabel, shownGroups, type GitKind, type Tone } from "./logic";
import { RevealButton } from "./reveal";
import { gitOp } from "../actions";

const COMMIT_MAX = 200;

export function isBusy(a: Activity): boolean {
  return a.status === "running" || !!a.runs?.[a.runs.length - 1]?.running;
}

export function GitResultView({
  activity,
  result,
  beforeOverlay,
}: {
  activity: Activity;
  result: GitResult;
  beforeOverlay?: () => void;
}) {
  const busy = isBusy(activity);
  if (result.state === "notInstalled") {
    return (
      <div class="result-note result-note--warn" role="note">
        <p>{result.message}</p>
        <p>Instala Git desde su página de descargas (git-scm.com) y vuelve a intentarlo.</p>
      </div>
    );
  }
  if (result.state === "notRepository") return <p class="result-empty">No es un repositorio Git</p>;
  // A state this page does not know is not guessed at.
  if (result.state !== "repository") return null;
  const r = result;
  return (
    <div class="git-result">
      <p class="result-line git-result__branch">
        {r.branch !== null ? (
          <span class="mono">
            Rama {printable(r.branch)}
            {r.upstream !== null && ` → ${printable(r.upstream)}`}
          </span>
        ) : (
          "Sin rama (HEAD separado)"
        )}
        {r.ahead > 0 && <span class="tag">{formatNumber(r.ahead)} por subir</span>}
        {r.behind > 0 && <span class="tag">{formatNumber(r.behind)} por bajar</span>}
      </p>
      {r.clean ? (
        <p class="result-note result-note--ok">Sin cambios</p>
      ) : (
        shownGroups(r).map(({ rule, items, omitted }) => (
          <GitGroup
            key={rule.kind}
            activity={activity}
            title={rule.title}
            items={items}
            omitted={omitted}
            root={r.root}
            tone={rule.tone}
            kind={rule.kind}
            busy={busy}
            beforeOverlay={beforeOverlay}
          />
        ))
      )}
      {(r.staged?.length ?? 0) > 0 && <CommitBox activity={activity} busy={busy} />}
      <div class="git-result__sync">
        {r.branch !== null && r.upstream === null && <PublishButton activity={activity} busy={busy} branch={r.branch} />}
        {r.upstream !== null && (
          <>
            <button type="button" class="btn" disabled={busy} onClick={() => void gitOp(activity.id, { type: "pull" })}>
              Bajar cambios (pull)
            </button>
            <button type="button" class="btn" disabled={busy} onClick={() => void gitOp(activity.id, { type: "push" })}>
              {pushLabel(r.ahead)}
            </button>
          </>
        )}
      </div>
    </div>
  );
}

export function GitGroup({
  activity,
  title,
  items,
  omitted = 0,
  root,
  tone,
  kind,
  busy,
  beforeOverlay,
}: {
  activity: Activity;
  title: string;
  items: GitChange[];
  omitted?: number;
  root: string;
  tone: Tone;
  kind: GitKind;
  busy: boolean;
  beforeOverlay?: () => void;
}) {
  const rule = groupRule(kind);
  const [open, setOpen] = useState<string | null>(null);
  const unstage = rule.op === "unstage";
  const send = (paths: string[]) => void gitOp(activity.id, { type: rule.op, paths });
  return (
    <section class={`git-group tone--${tone}`} aria-label={title}>
      <header class="git-group__head">
        <h4>
          {title} · {formatNumber(items.length + omitted)}
        </h4>
        {rule.bulk && (
          <button type="button" class="btn" disabled={busy} onClick={() => send(items.map((c) => c.path))}>
            {rule.bulk}
          </button>
        )}
      </header>
      <ul>
        {items.map((c) => {
          const path = printable(c.path);
          const deleted = c.code === "D";
          return (
            <li key={`${c.code}\u0000${c.path}`} class="git-change">
              <span class={`badge-tone tone--${tone}`}>{printable(c.label)}</span>
              <span class="mono git-change__path" title={path}>
                {c.origPath ? `${printable(c.origPath)} → ${path}` : path}
              </span>
              {!deleted && (
                <button
                  type="button"
                  class="btn"
                  aria-label={`Ver cambios de ${path}`}
                  onClick={() => {
                    beforeOverlay?.();
                    setOpen(c.path);
                  }}
                >
                  Ver cambios
                </button>
              )}
              <button
                type="button"
                class="btn"
                disabled={busy}
                aria-label={unstage ? `Quitar ${path} de preparados` : `Preparar ${path}`}
                onClick={() => send([c.path])}
              >
                {unstage ? "Quitar" : "Preparar"}
              </button>
              {!deleted && <RevealButton path={joinPath(root, c.path)} name={c.path} />}
            </li>
          );
        })}
      </ul>
      {omitted > 0 && <p class="git-group__more">{omittedLine(omitted)}</p>}
      {open !== null && (
        <DiffSheet activity={activity} path={open} staged={kind === "staged"} onClose={() => setOpen(null)} />
      )}
    </section>
  );
}

export function CommitBox({ activity, busy }: { activity: Activity; busy: boolean }) {
  const provider = useStore((s) => s.activeProvider);
  const [text, setText] = useState("");
  const [thinking, setThinking] = useState(false);
  // Counts the person's edits; a suggestion is applied only when none happened since it was asked.
  const edits = useRef(0);
  const blank = text.trim() === "";
  const commit = async () => {
    if (busy || blank) return;
    if (await gitOp(activity.id, { type: "commit", message: text })) setText("");
  };
  const propose = async () => {
    if (!provider) return;
    const asked = edits.current;
    setThinking(true);
    try {
      const message = await api.suggestCommitMessage(activity.id, provider, actions.modelOf(provider));
      if (edits.current === asked && typeof message === "string") {
        setText(Array.from(message).slice(0, COMMIT_MAX).join(""));
      }
    } catch (e) {
      errorNotice(errorText(e));
    } finally {
      setThinking(false);
    }
  };
  return (
    <div class="commit-box">
      <input
        type="text"
        class="result-field"
        placeholder="Qué has cambiado (mensaje del commit)"
        aria-label="Mensaje del commit"
        maxLength={COMMIT_MAX}
        value={text}
        onInput={(e) => {
          edits.current += 1;
          setText(e.currentTarget.value);
        }}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.isComposing) return;
          e.preventDefault();
          void commit();
        }}
      />
      {provider && (
        <button
          type="button"
          class="btn"
          title="Solo se envían los nombres de los archivos preparados"
          disabled={thinking || busy}
          onClick={() => void propose()}
        >
          {thinking ? "Pensando…" : "Proponer"}
        </button>
      )}
      <button type="button" class="btn btn--primary" disabled={busy || blank} onClick={() => void commit()}>
        Guardar cambios
      </button>
    </div>
  );
}

export function PublishButton({ activity, busy, branch }: { activity: Activity; busy: boolean; branch: string }) {
  // Armed for one branch: another branch arriving disarms it before anything can be pressed.
  const [armedFor, setArmedFor] = useState<string | null>(null);
  const setArmed = (on: boolean) => setArmedFor(on ? branch : null);
  if (armedFor !== branch) {
    return (
      <button type="button" class="btn" disabled={busy} onClick={() => setArmed(true)}>
        Publicar rama…
      </button>
    );
  }
  return (
    <>
      <button type="button" class="btn" onClick={() => setArmed(false)}>
        Cancelar
      </button>
      <button
        type="button"
        class="btn btn--primary"
        disabled={busy}
        onClick={() => {
          setArmed(false);
          void gitOp(activity.id, { type: "publish", branch });
        }}
      >
        Confirmar subida a origin/{printable(branch)}
      </button>
    </>
  );
}
