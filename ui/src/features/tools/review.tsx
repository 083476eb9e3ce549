// The review of an operation before it runs: what it does, where, with what warning, and the
// command itself; it can be copied, taken to the composer to edit, or run.

import { useEffect, useRef } from "preact/hooks";
import { actions } from "../../lib/actions";
import { printable } from "../../lib/printable";
import { getState } from "../../lib/store";
import { Icon } from "../../primitives";
import { operationSays, type ToolOperation } from "./operation";

export const DRAFT_CONFLICT = "Ya tienes un borrador de comando. Pulsa «Sustituir borrador» para editar este en su lugar.";

export function runLabel(op: ToolOperation, running: boolean, terminalBusy: boolean): string {
  if (running) return "Operación en curso";
  if (terminalBusy && !op.alternate) return "Terminal ocupada";
  return op.warning ? "Confirmar y ejecutar" : "Ejecutar";
}

// The composer's command draft for the terminal, when it holds another command.
export function otherDraft(draftOwner: string, command: string): boolean {
  const d = getState().drafts[`${draftOwner}:cmd`];
  return !!d && d.text !== "" && d.text !== command;
}

export function OperationReview({
  op,
  cwd,
  running,
  terminalBusy,
  draftOwner,
  draftConflict,
  typedName,
  onTyped,
  onConflict,
  onCancel,
  onRun,
  edit,
}: {
  op: ToolOperation;
  cwd: string;
  running: boolean;
  terminalBusy: boolean;
  draftOwner: string;
  draftConflict: boolean;
  typedName: string;
  onTyped: (text: string) => void;
  onConflict: () => void;
  onCancel: () => void;
  onRun: () => void;
  edit: (command: string) => void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), [op]);
  const plain = !op.perform && !op.steps;
  const blocked = running || (terminalBusy && !op.alternate) || (op.confirmName !== undefined && typedName !== op.confirmName);
  return (
    <section class="tool-review" aria-label="Revisión de la operación">
      <h3>{printable(op.label)}</h3>
      <p class="tool-review__says">{printable(operationSays(op))}</p>
      <p class="tool-review__cwd">
        <Icon name="folder" size={14} />
        <span class="mono">{printable(cwd)}</span>
      </p>
      {terminalBusy && op.alternate && !op.perform && <p class="tool-note">Se usará una terminal libre en esta carpeta.</p>}
      {op.warning && (
        <p class="tool-caution" role="note">
          <Icon name="alert" size={14} />
          {printable(op.warning)}
        </p>
      )}
      <details class="tool-review__fold">
        <summary>Ver el comando</summary>
        <pre class="tool-review__command mono">{printable(op.command, true)}</pre>
      </details>
      {op.confirmName !== undefined && (
        <label class="tool-field">
          <span class="tool-field__label">{`Escribe «${printable(op.confirmName)}» para continuar`}</span>
          <input type="text" value={typedName} autocomplete="off" spellcheck={false} onInput={(e) => onTyped(e.currentTarget.value)} />
        </label>
      )}
      {draftConflict && (
        <p class="tool-note" role="status">
          {DRAFT_CONFLICT}
        </p>
      )}
      <div class="tool-review__foot">
        <button ref={cancel} type="button" class="btn" onClick={onCancel}>
          Cancelar
        </button>
        {plain && (
          <>
            <button type="button" class="btn" onClick={() => void actions.copyText(op.command, "Comando")}>
              Copiar
            </button>
            <button
              type="button"
              class="btn"
              onClick={() => {
                if (!draftConflict && otherDraft(draftOwner, op.command)) onConflict();
                else edit(op.command);
              }}
            >
              {draftConflict ? "Sustituir borrador" : "Editar"}
            </button>
          </>
        )}
        <button type="button" class="btn btn--primary" disabled={blocked} onClick={onRun}>
          {runLabel(op, running, terminalBusy)}
        </button>
      </div>
    </section>
  );
}
