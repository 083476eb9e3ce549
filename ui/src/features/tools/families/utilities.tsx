// Text utilities computed in the page (ids, JSON, Base64, digests, a line diff; only a file's digest
// is read from a command in a terminal) and command flows: ordered steps run as one command that
// stops at the first failing step, resumed from it, or saved among the user's commands.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { printable } from "../../../lib/printable";
import { commandsForFolder } from "../../../lib/selectors";
import { useStore } from "../../../lib/store";
import { CommandButton, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { pickPath } from "../kit/pickers";
import { shellQuote } from "../kit/quote";
import { ToolSelect } from "../kit/select";
import { isWindows, MAX_COMMAND, tooLong, useToolContext, type ToolFormProps } from "../operation";
import { isRunning } from "../panel-model";
import type { ToolForms } from "./types";
import {
  formatJson,
  hashBits,
  HASH_OPTIONS,
  lineCount,
  MAX_DIFF_LINES,
  MAX_TEXT,
  pickDigest,
  runTextUtility,
  sameDigest,
  stepStatus,
  workflowText,
} from "./utilities-logic";

const OPTIONS: Record<string, readonly string[]> = {
  hash: HASH_OPTIONS,
  json: ["Indentar", "Compactar"],
  base64: ["Codificar", "Decodificar"],
  uuid: ["1", "5", "10", "20"],
  diff: [],
};

const BUTTON: Record<string, string> = { hash: "Calcular", json: "Formatear", base64: "Convertir", uuid: "Generar", diff: "Comparar" };

const lines = (n: number) => `${n} ${n === 1 ? "línea" : "líneas"}`;

export function fileHashCommand(path: string, bits: number, platform: string): string {
  const windows = isWindows(platform);
  const quoted = shellQuote(path, windows);
  if (quoted === "") return "";
  if (windows) return `(Get-FileHash -Algorithm SHA${bits} -LiteralPath ${quoted}).Hash`;
  if (platform === "macos") return `shasum -a ${bits} ${quoted}`;
  return `sha${bits}sum ${quoted}`;
}

function DiffView({ result }: { result: string }) {
  return (
    <div class="diff-columns mono">
      {result.split("\n").map((l, i) => {
        const mark = l.slice(0, 2);
        const text = printable(l.slice(2));
        return (
          <div key={i} class="diff-line">
            <span class={mark === "- " ? "is-del" : undefined}>{mark === "+ " ? "" : text}</span>
            <span class={mark === "+ " ? "is-add" : undefined}>{mark === "- " ? "" : text}</span>
          </div>
        );
      })}
    </div>
  );
}

interface Waiting {
  command: string;
  bits: number;
}

function TextUtilityTool({ tool, cwd, preview }: ToolFormProps) {
  const { platform, activity } = useToolContext();
  const options = OPTIONS[tool] ?? [];
  const [text, setText] = toolField("text", "");
  const [second, setSecond] = toolField("second", "");
  const [expected, setExpected] = toolField("expected", "");
  const [option, setOption] = toolField("option", options[0] ?? "");
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [waiting, setWaiting] = useState<Waiting | null>(null);
  // Bumped by every edit: a computation that finishes later belongs to an older input.
  const generation = useRef(0);
  const edited = () => {
    generation.current += 1;
    setResult(null);
    setError(null);
    setNote(null);
  };

  // The JSON is checked quietly while it is typed.
  useEffect(() => {
    if (tool !== "json" || text === "") return;
    const timer = setTimeout(() => {
      const r = formatJson(text, option !== "Compactar");
      if (!r.ok) setError(r.error);
      else if (r.value.repeated.length > 0) setNote(`Se conservan las claves duplicadas · ${r.value.repeated.join(", ")}`);
    }, 180);
    return () => clearTimeout(timer);
  }, [tool, text, option]);

  // A file's digest, once the panel's run of its command has succeeded.
  useEffect(() => {
    if (!waiting || !activity) return;
    const first = activity.runs?.[0];
    if (!first || first.command !== waiting.command || first.running || activity.status === "running") return;
    setWaiting(null);
    if (activity.status !== "succeeded" || first.exitCode !== 0) return;
    const digest = pickDigest(first.output ?? "", waiting.bits);
    if (digest) setResult(digest);
    else setError("No se encontró la huella en la salida del comando.");
  }, [activity, waiting]);

  const compute = async () => {
    const gen = ++generation.current;
    setError(null);
    const r = await runTextUtility(tool, text, second, option);
    if (gen !== generation.current) return;
    if (r.ok) setResult(r.value);
    else {
      setResult(null);
      setError(r.error);
    }
  };

  const chooseFile = async () => {
    const path = await pickPath("file", cwd);
    if (!path) return;
    edited();
    const bits = hashBits(option);
    const command = fileHashCommand(path, bits, platform);
    if (command === "") {
      setError("Ruta no compatible con la terminal.");
      return;
    }
    setWaiting({ command, bits });
    preview({ label: `${option} · ${path}`, command, readOnly: true, alternate: true });
  };

  const firstLines = lineCount(text);
  const secondLines = lineCount(second);
  const overLines = tool === "diff" && (text.split(/\r?\n/).length > MAX_DIFF_LINES || second.split(/\r?\n/).length > MAX_DIFF_LINES);
  const disabled = ((tool === "json" || tool === "base64") && text === "") || overLines;
  const inputLabel = tool === "diff" ? `Original · ${lines(firstLines)}` : tool === "base64" && option === "Decodificar" ? "Base64" : "Entrada";
  return (
    <div class="tool-form text-utility">
      {options.length > 0 && (
        <ToolSelect
          label={tool === "uuid" ? "Cantidad" : "Operación"}
          value={option}
          options={options}
          inline
          change={(v) => {
            setOption(v);
            edited();
          }}
        />
      )}
      {tool === "diff" && <p class={overLines ? "tool-warn" : "tool-note"}>Máximo 1500 líneas y 200 000 caracteres por texto.</p>}
      {tool !== "uuid" && (
        <label class="tool-field">
          <span class="tool-field__label">{inputLabel}</span>
          <textarea
            class="mono"
            rows={tool === "diff" ? 6 : 5}
            maxLength={MAX_TEXT}
            value={text}
            spellcheck={false}
            placeholder={tool === "json" ? "Pega aquí el JSON…" : "Escribe o pega el texto…"}
            onInput={(e) => {
              setText(e.currentTarget.value);
              edited();
            }}
          />
        </label>
      )}
      {tool === "diff" && (
        <label class="tool-field">
          <span class="tool-field__label">{`Modificado · ${lines(secondLines)}`}</span>
          <textarea
            class="mono"
            rows={6}
            maxLength={MAX_TEXT}
            value={second}
            spellcheck={false}
            placeholder="Pega la nueva versión…"
            onInput={(e) => {
              setSecond(e.currentTarget.value);
              edited();
            }}
          />
        </label>
      )}
      <div class="tool-actions">
        <button type="button" class="btn btn--primary" disabled={disabled} onClick={() => void compute()}>
          {BUTTON[tool] ?? "Calcular"}
        </button>
        {tool === "hash" && (
          <button type="button" class="btn" disabled={waiting !== null} onClick={() => void chooseFile()}>
            Elegir archivo…
          </button>
        )}
        {tool === "base64" && result !== null && (
          <button
            type="button"
            class="btn"
            onClick={() => {
              const next = option === "Decodificar" ? "Codificar" : "Decodificar";
              edited();
              setText(result);
              setOption(next);
            }}
          >
            Invertir
          </button>
        )}
      </div>
      {error !== null && (
        <p class="tool-alert" role="alert">
          {printable(error, true)}
        </p>
      )}
      {note !== null && <p class="tool-note">{printable(note)}</p>}
      {tool === "uuid" ? (
        result ? (
          <section class="tool-output">
            <p class="tool-line">
              <strong>UUID v4</strong>
              <button type="button" class="btn" onClick={() => void actions.copyText(result, "Resultado")}>
                Copiar resultado
              </button>
            </p>
            <ul class="tool-list">
              {result.split("\n").map((id) => (
                <li key={id} class="tool-row mono">
                  <span>{id}</span>
                  <button type="button" class="btn" onClick={() => void actions.copyText(id, "UUID")}>
                    Copiar
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ) : (
          <p class="tool-empty">Elige cuántos identificadores necesitas y pulsa «Generar».</p>
        )
      ) : tool === "diff" && result !== null ? (
        <section class="tool-output">
          <p class="tool-line">
            <strong>{text === second ? "Textos idénticos" : "Diferencias"}</strong>
            {text !== second && (
              <button type="button" class="btn" onClick={() => void actions.copyText(result, "Resultado")}>
                Copiar resultado
              </button>
            )}
          </p>
          <DiffView result={result} />
        </section>
      ) : (
        <section class="tool-output">
          <p class="tool-line">
            <strong>{tool === "hash" ? "Huella" : "Resultado"}</strong>
            <button type="button" class="btn" disabled={result === null} onClick={() => result !== null && void actions.copyText(result, "Resultado")}>
              Copiar resultado
            </button>
          </p>
          {result === null ? (
            <p class="tool-empty">{waiting ? "Calculando la huella del archivo…" : "Aquí verás el resultado."}</p>
          ) : (
            <pre class="mono tool-pre tool-result">{printable(result, true)}</pre>
          )}
        </section>
      )}
      {tool === "hash" && (
        <>
          <ToolTextField label="Pega una huella para comparar (opcional)" value={expected} change={setExpected} />
          {result !== null && expected.trim() !== "" && (
            <p class={sameDigest(result, expected) ? "tool-line is-good" : "tool-line is-bad"} role="status">
              {sameDigest(result, expected) ? "Coinciden" : "No coinciden"}
            </p>
          )}
        </>
      )}
    </div>
  );
}

// ---- command flows ----

function WorkflowTool({ preview }: ToolFormProps) {
  const { folder, activity, beforeOverlay } = useToolContext();
  const saved = useStore((s) => s.commands);
  const commands = commandsForFolder(saved, folder);
  const [title, setTitle] = toolField("title", "");
  const [steps, setSteps] = toolField<string[]>("steps", ["", ""]);
  const [dragged, setDragged] = useState<number | null>(null);
  const [first, setFirst] = useState<number | null>(null);
  const [focusLast, setFocusLast] = useState(false);
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    if (!focusLast) return;
    setFocusLast(false);
    const inputs = list.current?.querySelectorAll<HTMLInputElement>("input");
    inputs?.[inputs.length - 1]?.focus();
  }, [focusLast]);
  const flow = workflowText(steps);
  const long = tooLong(flow);
  const runs = activity && first !== null ? (activity.runs ?? []) : null;
  const change = (i: number, v: string) => setSteps(steps.map((s, k) => (k === i ? v : s)));
  const move = (from: number, to: number) => {
    if (from === to) return;
    const next = [...steps];
    const [item] = next.splice(from, 1);
    next.splice(to, 0, item);
    setSteps(next);
  };
  const include = (command: string) => {
    const empty = steps.findIndex((s) => s.trim() === "");
    setSteps(empty >= 0 ? steps.map((s, k) => (k === empty ? command : s)) : [...steps, command]);
  };
  return (
    <div class="tool-form workflow-tool">
      <div class="tool-inline">
        <ToolTextField label="Nombre del flujo" hint="Preparar el proyecto" value={title} change={setTitle} />
        {commands.length > 0 && (
          <label class="tool-field">
            <span class="tool-field__label">Incluir comando guardado</span>
            <select
              value=""
              onChange={(e) => {
                const c = commands.find((x) => x.id === e.currentTarget.value);
                e.currentTarget.value = "";
                if (c) include(c.command);
              }}
            >
              <option value="">Mis comandos…</option>
              {commands.map((c) => (
                <option key={c.id} value={c.id}>
                  {printable(c.title)}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <p class="tool-note">Escribe un comando por paso. Se ejecutan en orden y el flujo se detiene si un paso falla.</p>
      <ol ref={list} class="workflow-steps">
        {steps.map((step, i) => {
          const status = runs ? stepStatus(steps, i, first ?? 0, runs, !isRunning(activity)) : null;
          const rest = workflowText(steps.slice(i));
          return (
            <li
              key={i}
              class={`workflow-step${dragged === i ? " is-dragged" : ""}`}
              onDragOver={(e) => {
                if (dragged !== null) e.preventDefault();
              }}
              onDrop={(e) => {
                e.preventDefault();
                if (dragged !== null) move(dragged, i);
                setDragged(null);
              }}
            >
              <span
                class="workflow-step__handle"
                draggable
                title="Arrastrar para reordenar"
                aria-label="Arrastrar para reordenar"
                onDragStart={(e) => {
                  setDragged(i);
                  e.dataTransfer?.setData("text/plain", String(i));
                }}
                onDragEnd={() => setDragged(null)}
              >
                {i + 1}
              </span>
              {status?.kind === "failed" || status?.kind === "interrupted" ? (
                <CommandButton
                  label={`Reanudar desde el paso ${i + 1}`}
                  text={status.kind === "failed" ? `Error ${status.code} · Reanudar` : "Interrumpido · Reanudar"}
                  command={rest}
                  warning="Se ejecutarán los pasos restantes."
                  onStart={() => setFirst(i)}
                  tone="destructive"
                  preview={preview}
                />
              ) : status ? (
                <span class={`tag workflow-step__status is-${status.kind}`}>
                  {status.kind === "before" ? "Anterior" : status.kind === "pending" ? "Pendiente" : status.kind === "running" ? "En curso" : "Completado"}
                </span>
              ) : null}
              <label class="tool-field workflow-step__field">
                <span class="sr-only">{`Paso ${i + 1}`}</span>
                <input
                  type="text"
                  class="mono"
                  value={step}
                  aria-label={`Paso ${i + 1}`}
                  placeholder={i === 0 ? "npm install" : "npm test"}
                  autocomplete="off"
                  spellcheck={false}
                  onInput={(e) => change(i, e.currentTarget.value)}
                />
              </label>
              <button
                type="button"
                class="btn btn--icon"
                aria-label={`Subir paso ${i + 1}`}
                title={`Subir paso ${i + 1}`}
                disabled={i === 0}
                onClick={() => move(i, i - 1)}
              >
                ↑
              </button>
              <button
                type="button"
                class="btn btn--icon"
                aria-label={`Quitar paso ${i + 1}`}
                title={`Quitar paso ${i + 1}`}
                disabled={steps.length <= 1}
                onClick={() => setSteps(steps.filter((_, k) => k !== i))}
              >
                ×
              </button>
            </li>
          );
        })}
      </ol>
      <div class="tool-actions">
        <button
          type="button"
          class="btn"
          onClick={() => {
            setSteps([...steps, ""]);
            setFocusLast(true);
          }}
        >
          Añadir paso
        </button>
        <button
          type="button"
          class="btn"
          disabled={flow === "" || long}
          onClick={() => {
            beforeOverlay();
            actions.saveAsCommand(flow, title);
          }}
        >
          Guardar en Mis comandos
        </button>
        <CommandButton
          label={title.trim() || "Flujo de comandos"}
          text="Revisar flujo"
          command={flow}
          warning="Comprueba todos los pasos antes de ejecutar."
          onStart={() => setFirst(0)}
          tone="filled"
          preview={preview}
        />
      </div>
      {long && <p class="tool-warn">{`El flujo supera los ${MAX_COMMAND} caracteres.`}</p>}
    </div>
  );
}

export const UTILITIES_FORMS: ToolForms = {
  uuid: TextUtilityTool,
  json: TextUtilityTool,
  base64: TextUtilityTool,
  hash: TextUtilityTool,
  diff: TextUtilityTool,
  workflow: WorkflowTool,
};
