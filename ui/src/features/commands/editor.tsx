// The saved-command editor: a new button written by hand, asked of the AI or taken from the
// templates; an existing one edited or deleted.

import "./state";
import type { ComponentType } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { trimSpace } from "../../lib/placeholders";
import { printable } from "../../lib/printable";
import { commandIconIds, commandIconLabel, focusedTerminal, folderInfoOf } from "../../lib/selectors";
import { getState, setState, useStore, type PageState } from "../../lib/store";
import type { ProviderDescriptor } from "../../lib/types";
import { CommandIcon, nextFrame, Segmented, Sheet, stepEnabled } from "../../primitives";
import { deleteCommand } from "./actions";
import { generationText, MAX_ANSWERS, nextTitle, readGenerated, type Answer, type Generated } from "./generate";
import { TemplatePicker } from "./templates/picker";
import type { ShownTemplate } from "./templates/logic";
import { Switch } from "./switch";

export const MAX_TITLE_CHARS = 60;
const MAX_ANSWER_CHARS = 500;

type Request = NonNullable<PageState["commandEditor"]>;

export interface EditorHosts {
  // The provider and model choice, as the composer shows it.
  ModelPicker?: ComponentType;
}

const clip = (text: string, n: number) => {
  const chars = Array.from(text);
  return chars.length > n ? chars.slice(0, n).join("") : text;
};

function configuredProvider(s: PageState): ProviderDescriptor | null {
  return s.providers.find((p) => p.id === s.activeProvider && p.configured) ?? null;
}

function workingFolder(s: PageState): string | null {
  return focusedTerminal(s, s.folder)?.cwd ?? null;
}

function Editor({ request, hosts }: { request: Request; hosts: EditorHosts }) {
  const id = request.id;
  const [start] = useState(() => {
    const existing = id ? getState().commands.find((c) => c.id === id) : undefined;
    return existing
      ? { title: existing.title, command: existing.command, icon: existing.icon, folders: existing.folders ?? [], confirm: existing.confirm }
      : { title: request.draft?.title ?? "", command: request.draft?.command ?? "", icon: "terminal", folders: [] as string[], confirm: false };
  });
  const [title, setTitle] = useState(start.title);
  const [command, setCommand] = useState(start.command);
  const [icon, setIcon] = useState(start.icon);
  const [folders, setFolders] = useState<string[]>(start.folders);
  const [confirm, setConfirm] = useState(start.confirm);
  const [mode, setMode] = useState<"write" | "templates">("write");
  const [description, setDescription] = useState("");
  const [generating, setGenerating] = useState(false);
  const [result, setResult] = useState<Generated | null>(null);
  const [answers, setAnswers] = useState<Answer[]>([]);
  const [answer, setAnswer] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  // The person typed the name here: a generation keeps it.
  const typedTitle = useRef(false);
  // Every generation takes the next number; an answer that finds a newer one, or an editor that
  // has closed, is dropped.
  const generation = useRef(0);
  const busy = useRef(false);

  const provider = useStore(configuredProvider);
  const cwd = useStore(workingFolder);
  const platform = useStore((s) => s.platform);
  const info = useStore((s) => (cwd ? folderInfoOf(s, cwd) : undefined));
  const isNew = id === null;

  const descRef = useRef<HTMLInputElement>(null);
  const titleRef = useRef<HTMLInputElement>(null);
  const answerRef = useRef<HTMLInputElement>(null);
  const noteRef = useRef<HTMLDivElement>(null);
  const [firstFocus] = useState(() => (isNew && configuredProvider(getState()) ? descRef : titleRef));

  useEffect(
    () => () => {
      generation.current++;
    },
    [],
  );
  // A new answer of the AI is brought into view; a question takes the focus for its answer.
  useEffect(() => {
    if (!result) return;
    noteRef.current?.scrollIntoView?.({ block: "nearest" });
    if (result.kind === "clarify") answerRef.current?.focus();
  }, [result]);
  const keepRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (asking) keepRef.current?.focus();
  }, [asking]);
  useEffect(() => {
    if (mode === "templates" && cwd && !info) void actions.refreshFolderInfo(cwd);
  }, [mode, cwd]);

  const close = () => {
    if (getState().commandEditor === request) setState({ commandEditor: null });
  };

  const generate = async (given: Answer[]) => {
    if (busy.current || !provider || trimSpace(description) === "") return;
    const n = ++generation.current;
    busy.current = true;
    setGenerating(true);
    setResult(null);
    setError(null);
    try {
      const raw = await api.generateCommand(provider.id, actions.modelOf(provider.id), generationText(description, given), cwd);
      if (n !== generation.current) return;
      const r = readGenerated(raw) ?? { kind: "failed", message: "No se pudo generar el comando." };
      setResult(r);
      if (r.kind === "command") {
        setCommand(r.command);
        setTitle((t) => clip(nextTitle(t, typedTitle.current, r.title), MAX_TITLE_CHARS));
        if (r.destructive) setConfirm(true);
      }
    } catch (e) {
      if (n === generation.current) setError(errorText(e));
    } finally {
      if (n === generation.current) {
        busy.current = false;
        setGenerating(false);
      }
    }
  };

  const reply = () => {
    const text = trimSpace(answer);
    if (result?.kind !== "clarify" || !text || answers.length >= MAX_ANSWERS || busy.current) return;
    const next = [...answers, { question: result.question, answer: text }];
    setAnswers(next);
    setAnswer("");
    void generate(next);
  };

  const save = async () => {
    if (saving || trimSpace(title) === "" || trimSpace(command) === "") return;
    setSaving(true);
    setError(null);
    try {
      const list = await api.saveCommand({ id, title, command, icon, folders, confirm });
      setState({ commands: list });
      close();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!id || saving) return;
    setSaving(true);
    const ok = await deleteCommand(id);
    setSaving(false);
    if (ok) close();
  };

  const pickTemplate = (t: ShownTemplate) => {
    setTitle(clip(t.title, MAX_TITLE_CHARS));
    setCommand(t.command);
    setIcon(t.icon);
    setConfirm(!!t.confirm);
    setMode("write");
    nextFrame(() => titleRef.current?.focus());
  };

  const canSave = !saving && trimSpace(title) !== "" && trimSpace(command) !== "";
  const scope = folders.length > 0 ? folders.join(" · ") : (cwd ?? "Sin carpeta activa");
  const heading = isNew ? "Nuevo comando" : "Editar comando";

  const head = (
    <>
      <button type="button" class="btn" onClick={close}>
        Cancelar
      </button>
      <h2>{heading}</h2>
      <button type="button" class="btn btn--primary cmd-editor__save" disabled={!canSave} onClick={() => void save()}>
        Guardar
      </button>
    </>
  );

  return (
    <Sheet title={heading} class="cmd-editor" onClose={close} initialFocus={firstFocus} head={head}>
      {isNew && (
        <Segmented
          label="Cómo crear el comando"
          value={mode}
          options={[
            { value: "write", label: "Escribir o pedir a la IA" },
            { value: "templates", label: "Plantillas útiles" },
          ]}
          onChange={setMode}
        />
      )}
      {mode === "templates" ? (
        <TemplatePicker kinds={info?.kinds ?? []} git={!!info?.git} windows={platform === "windows"} pick={pickTemplate} />
      ) : (
        <>
          <section class="cmd-editor__ai" aria-label="Pedir a la IA">
            <h3>Pedir a la IA</h3>
            <AskRow
              field={descRef}
              value={description}
              placeholder="Ej.: arranca el servidor"
              label="Describe el comando que quieres"
              disabled={!provider || generating}
              onInput={setDescription}
              onSubmit={() => void generate(answers)}
              action={generating ? "Generando…" : "Generar"}
            />
            <div class="cmd-editor__model">
              {hosts.ModelPicker && <hosts.ModelPicker />}
              {!provider && (
                <button
                  type="button"
                  class="btn"
                  onClick={() => {
                    close();
                    actions.openSettings("ai");
                  }}
                >
                  Configurar IA
                </button>
              )}
            </div>
            <div ref={noteRef}>
              {result?.kind === "command" && (
                <p class={`note${result.destructive ? " note--warn" : ""}`} role="status">
                  {printable(result.explanation)}
                  {result.destructive && <strong> Irreversible · pedirá confirmación</strong>}
                </p>
              )}
              {answers.length > 0 && (
                <div class="cmd-editor__answers">
                  <h4>Respuestas a la IA</h4>
                  <dl>
                    {answers.map((a, i) => (
                      <div key={i}>
                        <dt>{printable(a.question)}</dt>
                        <dd>{printable(a.answer)}</dd>
                      </div>
                    ))}
                  </dl>
                </div>
              )}
              {result?.kind === "clarify" && (
                <>
                  <p class="note" role="status">
                    {printable(result.question)}
                  </p>
                  <AskRow
                    field={answerRef}
                    value={answer}
                    placeholder="Tu respuesta"
                    label={`Respuesta a: ${printable(result.question)}`}
                    disabled={answers.length >= MAX_ANSWERS || generating}
                    max={MAX_ANSWER_CHARS}
                    onInput={setAnswer}
                    onSubmit={reply}
                    action={generating ? "Pensando…" : "Responder"}
                  />
                </>
              )}
              {result?.kind === "failed" && (
                <p class="note note--error" role="alert">
                  {printable(result.message)}
                </p>
              )}
            </div>
          </section>
          <section class="cmd-editor__form" aria-label="Comando">
            <h3>Comando</h3>
            <label class="field">
              <span>Nombre</span>
              <input
                ref={titleRef}
                type="text"
                value={title}
                placeholder="Arrancar servidor"
                aria-label="Nombre del comando"
                onInput={(e) => {
                  const el = e.currentTarget;
                  const v = clip(el.value, MAX_TITLE_CHARS);
                  if (v !== el.value) el.value = v;
                  typedTitle.current = trimSpace(v) !== "";
                  setTitle(v);
                }}
              />
            </label>
            <label class="field">
              <span>Comando</span>
              <textarea
                class="mono"
                rows={3}
                value={command}
                spellcheck={false}
                autocomplete="off"
                autocapitalize="off"
                placeholder={"npm run dev\n{{nombre}} pide un dato al ejecutarlo"}
                onInput={(e) => setCommand(e.currentTarget.value)}
              />
            </label>
            <div class="field field--switch">
              <Switch
                label="Solo en esta carpeta y sus subcarpetas"
                checked={folders.length > 0}
                disabled={!cwd && folders.length === 0}
                onChange={(on) => setFolders(on && cwd ? [cwd] : [])}
              />
              <small class="mono">
                <bdi>{printable(scope)}</bdi>
              </small>
            </div>
            <div class="field field--switch">
              <Switch label="Pedir confirmación antes de ejecutarlo" checked={confirm} onChange={setConfirm} />
            </div>
            <div class="field">
              <span>Icono</span>
              <IconGrid value={icon} onChange={setIcon} />
            </div>
          </section>
        </>
      )}
      {error && (
        <p class="cmd-editor__error" role="alert">
          {printable(error)}
        </p>
      )}
      {!isNew && mode === "write" && (
        <div class="cmd-editor__delete">
          {asking ? (
            <div
              role="group"
              aria-label="Eliminar comando"
              class="cmd-editor__asking"
              onKeyDown={(e) => {
                if (e.key !== "Escape") return;
                // Only the question closes; the editor stays.
                e.preventDefault();
                e.stopPropagation();
                setAsking(false);
              }}
            >
              <span>
                ¿Eliminar «<bdi>{printable(start.title)}</bdi>»?
              </span>
              <button type="button" class="btn btn--danger" disabled={saving} onClick={() => void remove()}>
                Eliminar
              </button>
              <button type="button" class="btn" ref={keepRef} onClick={() => setAsking(false)}>
                Cancelar
              </button>
            </div>
          ) : (
            <button type="button" class="btn cmd-editor__remove" onClick={() => setAsking(true)}>
              Eliminar comando
            </button>
          )}
        </div>
      )}
    </Sheet>
  );
}

const NONE_DISABLED = commandIconIds.map(() => false);

// A field with the button that sends it; Enter in the field sends it too.
function AskRow({
  field,
  value,
  placeholder,
  label,
  disabled,
  max,
  onInput,
  onSubmit,
  action,
}: {
  field: { current: HTMLInputElement | null };
  value: string;
  placeholder: string;
  label: string;
  disabled: boolean;
  max?: number;
  onInput: (value: string) => void;
  onSubmit: () => void;
  action: string;
}) {
  return (
    <div class="cmd-editor__ask">
      <input
        ref={field}
        type="text"
        value={value}
        placeholder={placeholder}
        aria-label={label}
        disabled={disabled}
        onInput={(e) => {
          const el = e.currentTarget;
          const v = max ? clip(el.value, max) : el.value;
          if (v !== el.value) el.value = v;
          onInput(v);
        }}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          onSubmit();
        }}
      />
      <button type="button" class="btn btn--tinted" disabled={disabled || trimSpace(value) === ""} onClick={onSubmit}>
        {action}
      </button>
    </div>
  );
}

function IconGrid({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const index = Math.max(0, commandIconIds.indexOf(value));
  const onKeyDown = (e: KeyboardEvent, i: number) => {
    const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    const next = stepEnabled(NONE_DISABLED, i, step);
    onChange(commandIconIds[next]);
    buttons.current[next]?.focus();
  };
  return (
    <div class="icon-grid" role="radiogroup" aria-label="Icono del comando">
      {commandIconIds.map((iconId, i) => (
        <button
          key={iconId}
          ref={(el) => {
            buttons.current[i] = el;
          }}
          type="button"
          role="radio"
          class="icon-grid__item"
          aria-checked={i === index ? "true" : "false"}
          aria-label={commandIconLabel(iconId)}
          title={commandIconLabel(iconId)}
          tabIndex={i === index ? 0 : -1}
          onClick={() => onChange(iconId)}
          onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent, i)}
        >
          <CommandIcon id={iconId} size={18} />
        </button>
      ))}
    </div>
  );
}

// Each request to open the editor starts a fresh form, even for the same command.
const requestKeys = new WeakMap<object, number>();
let nextKey = 0;

export function SavedCommandEditor({ hosts = {} }: { hosts?: EditorHosts }) {
  const request = useStore((s) => s.commandEditor);
  if (!request) return null;
  let key = requestKeys.get(request);
  if (key === undefined) requestKeys.set(request, (key = ++nextKey));
  return <Editor key={key} request={request} hosts={hosts} />;
}
