// The composer's one line about the folder's strip activity: thinking, running, the command that
// waits for the person, the AI's question, a folder read waiting for permission, or the outcome.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { proposalLine } from "../../../lib/selectors";
import { useStore } from "../../../lib/store";
import type { Activity } from "../../../lib/types";
import { Icon } from "../../../primitives";
import { useCall } from "./use-call";
import { confirmAbout, editedCommand, isAi, stripView } from "./logic";
import { answerRead, retryActivity } from "../actions";
import { openActivityText } from "./text-sheet";

function Spark() {
  return <span class="strip__spark" aria-hidden="true" />;
}

function Close({ label, title, onClick }: { label: string; title?: string; onClick: () => void }) {
  return (
    <button class="strip__close" aria-label={label} title={title ?? label} onClick={onClick}>
      <Icon name="close" size={12} />
    </button>
  );
}

export function AiStrip({ folder, id }: { folder: string; id: string }) {
  const a = useStore((s) => s.activities[id]);
  if (!a) return null;
  const proposal = proposalLine(a);
  const v = stripView(a, proposal);
  const stop = (
    <button class="link" onClick={() => void actions.cancelActivity(a.id)}>
      Detener
    </button>
  );
  if (v.kind === "confirm") return <ConfirmRow activity={a} proposal={proposal ?? ""} />;
  if (v.kind === "read") return <ReadAnswer activity={a} label={v.label} />;
  return (
    <div class={`strip strip--${v.kind === "outcome" ? v.tone : v.kind}`} role="status">
      {v.kind === "thinking" && (
        <>
          <Spark />
          <span class="strip__text">{v.text}</span>
          {stop}
        </>
      )}
      {v.kind === "running" && (
        <>
          <Spark />
          <code class="strip__text">{v.text}</code>
          {stop}
        </>
      )}
      {v.kind === "question" && (
        <>
          <Icon name="info" size={14} />
          <WholeText id={a.id} text={a.message ?? ""} />
          <Close label="Dejarlo" onClick={() => void actions.declineActivity(a.id)} />
        </>
      )}
      {v.kind === "outcome" && (
        <>
          <Icon name={v.tone === "err" ? "alert" : "check"} size={14} />
          {isAi(a) ? <WholeText id={a.id} text={v.text} /> : <span class="strip__text">{v.text}</span>}
          {v.retry && a.error?.provider && (
            <button class="link" onClick={() => void retryActivity(a.id, a.error!.provider!)}>
              Reintentar
            </button>
          )}
          <Close label="Cerrar" onClick={() => actions.markStripSeen(folder, a.id)} />
        </>
      )}
    </div>
  );
}

// The AI's words in one line; a click or Enter opens them whole. When they do not fit or go on
// past their first line, the line says so: an ellipsis alone does not tell it can be opened.
function WholeText({ id, text }: { id: string; text: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const over = useOverflow(box, text);
  return (
    <button type="button" class="strip__open" title="Ver completo" onClick={() => openActivityText(id)}>
      <span ref={box} class="strip__text">
        {text}
      </span>
      {(over || text.trim().includes("\n")) && <span class="strip__more">Ver completo</span>}
    </button>
  );
}

// Whether the element's text is wider than the element, measured again as it is resized.
function useOverflow(box: { current: HTMLElement | null }, text: string): boolean {
  const [over, setOver] = useState(false);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setOver(el.scrollWidth - el.clientWidth > 1);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [text]);
  return over;
}

// The proposal in one monospace line; when it does not fit, a tooltip shows it whole.
export function StripCommand({ command, note, onEdit }: { command: string; note: string | null; onEdit?: () => void }) {
  const box = useRef<HTMLElement>(null);
  const over = useOverflow(box, command);
  return (
    <span class="strip__cmd">
      <code
        ref={box}
        class="strip__line"
        tabIndex={over ? 0 : undefined}
        title={over ? undefined : (note ?? undefined)}
        onDblClick={onEdit}
      >
        {command}
      </code>
      {over && (
        <span class="strip__tip" role="tooltip">
          <code>{command}</code>
          {note && <span>{note}</span>}
        </span>
      )}
    </span>
  );
}

function ConfirmRow({ activity: a, proposal }: { activity: Activity; proposal: string }) {
  const [sending, call] = useCall();
  const field = useRef<HTMLTextAreaElement>(null);
  const exec = a.action?.type === "exec";
  // An edit belongs to the proposal it was begun on: another status or action drops it. Kept
  // with its proposal rather than cleared by an effect, which on a loaded machine could run
  // after a click on «Editar» and undo it.
  const proposalKey = `${a.id}\n${a.status}\n${JSON.stringify(a.action)}`;
  const [draft, setDraft] = useState<{ key: string; text: string } | null>(null);
  const edit = draft?.key === proposalKey ? draft.text : null;
  const setEdit = (text: string | null) => setDraft(text === null ? null : { key: proposalKey, text });
  useLayoutEffect(() => {
    const el = field.current;
    if (edit === null || !el || document.activeElement === el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [edit !== null]);
  const editing = edit !== null;
  const confirm = (trust: boolean) => call(() => actions.confirmActivity(a.id, editedCommand(editing, edit ?? "", proposal), trust));
  const blank = editing && edit.trim() === "";
  const about = confirmAbout(a, proposal);
  return (
    <div class={`strip strip--confirm${a.delicate ? " is-delicate" : ""}`} role="group" aria-label="Comando por confirmar">
      {(about.title || about.explanation || about.why) && (
        <div class="strip__about">
          {about.title && <strong class="strip__title">{about.title}</strong>}
          {about.explanation && <p class="strip__explain">{about.explanation}</p>}
          {about.why && <p class="strip__why">{about.why}</p>}
        </div>
      )}
      <span class="strip__prompt" aria-hidden="true">
        ❯
      </span>
      {a.delicate && (
        <span class="strip__badge" title="Borra, sobrescribe, fuerza, publica o cambia el sistema">
          Delicado
        </span>
      )}
      {editing ? (
        <textarea
          ref={field}
          class="strip__edit mono"
          rows={1}
          aria-label="Comando a ejecutar"
          spellcheck={false}
          value={edit}
          onInput={(e) => setEdit(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229) {
              e.preventDefault();
              if (!blank) void confirm(e.shiftKey);
            } else if (e.key === "Escape") {
              e.preventDefault();
              setEdit(null);
              // The editor goes away with the focus in it: the composer takes it back.
              actions.focusComposer();
            }
          }}
        />
      ) : (
        <StripCommand command={proposal} note={a.message} onEdit={exec ? () => setEdit(proposal) : undefined} />
      )}
      <button
        class="btn btn--primary"
        title={isAi(a) && !a.explain ? "Intro · Mayús+Intro: también los pasos siguientes, sin preguntar" : "Intro"}
        disabled={blank || sending}
        onClick={() => void confirm(false)}
      >
        Ejecutar
      </button>
      {a.action?.type === "runScript" && !isAi(a) && (
        <button class="btn" title="No volver a preguntar por este script en esta carpeta" disabled={sending} onClick={() => void confirm(true)}>
          Siempre
        </button>
      )}
      {exec && !editing && (
        <button class="btn" onClick={() => setEdit(proposal)}>
          Editar
        </button>
      )}
      <Close label="Descartar" title="Descartar (Esc)" onClick={() => void actions.declineActivity(a.id)} />
    </div>
  );
}

// A folder read the AI asked for, waiting for the person's permission.
function ReadAnswer({ activity: a, label }: { activity: Activity; label: string }) {
  const [sending, call] = useCall();
  const answer = (allow: boolean, always = false) => call(() => answerRead(a.id, allow, always));
  return (
    <div class="strip strip--read" role="group" aria-label="Permiso para consultar la carpeta">
      <Icon name="folder" size={14} />
      <span class="strip__text">{label}</span>
      <button class="btn btn--primary" disabled={sending} onClick={() => void answer(true)}>
        Permitir
      </button>
      <button class="btn" title="Permitir también las consultas siguientes" disabled={sending} onClick={() => void answer(true, true)}>
        Siempre
      </button>
      <button class="btn" disabled={sending} onClick={() => void answer(false)}>
        No permitir
      </button>
    </div>
  );
}
