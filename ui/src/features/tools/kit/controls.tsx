// The kit's small controls: the filter and text fields, the paged list and the button that hands
// an operation to the panel's review.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../../primitives";
import { MAX_COMMAND, tooLong, type ToolOperation } from "../operation";

export function ToolFilter({
  value,
  change,
  label,
  autoFocus = false,
}: {
  value: string;
  change: (value: string) => void;
  label: string;
  autoFocus?: boolean;
}) {
  const input = useRef<HTMLInputElement>(null);
  // A form's filter that shows once its data has loaded still takes the focus, unless the person
  // is already typing somewhere else.
  useEffect(() => {
    if (!autoFocus) return;
    const active = document.activeElement;
    if (active && active !== document.body && active.matches("input, textarea, select")) return;
    input.current?.focus();
  }, []);
  return (
    <div class="tool-filter">
      <Icon name="search" size={14} />
      <input
        ref={input}
        type="search"
        value={value}
        placeholder={label}
        aria-label={label}
        autocomplete="off"
        spellcheck={false}
        onInput={(e) => change(e.currentTarget.value)}
      />
      {value !== "" && (
        <button
          type="button"
          class="btn btn--icon"
          aria-label={`Limpiar · ${label}`}
          title={`Limpiar · ${label}`}
          onClick={() => {
            change("");
            input.current?.focus();
          }}
        >
          <Icon name="close" size={12} />
        </button>
      )}
    </div>
  );
}

export function ToolTextField({
  value,
  change,
  label,
  hint,
  numeric = false,
  disabled = false,
  children,
}: {
  value: string;
  change: (value: string) => void;
  label: string;
  hint?: string;
  numeric?: boolean;
  disabled?: boolean;
  children?: ComponentChildren;
}) {
  return (
    <label class="tool-field">
      <span class="tool-field__label">{label}</span>
      <span class="tool-field__row">
        <input
          type="text"
          value={value}
          placeholder={hint}
          autocomplete="off"
          autoCapitalize="off"
          spellcheck={false}
          inputMode={numeric ? "numeric" : undefined}
          disabled={disabled}
          onInput={(e) => change(e.currentTarget.value)}
        />
        {children}
      </span>
    </label>
  );
}

export const PAGE_SIZE = 60;

export function ToolList<T>({
  list,
  render,
  empty,
  label,
}: {
  list: readonly T[];
  render: (item: T, index: number) => ComponentChildren;
  empty?: string;
  label?: string;
}) {
  const [shown, setShown] = useState(PAGE_SIZE);
  if (list.length === 0) return <p class="tool-empty">{empty ?? "No hay elementos que mostrar."}</p>;
  const rest = list.length - shown;
  return (
    <>
      <ul class="tool-list" aria-label={label}>
        {list.slice(0, shown).map((item, i) => render(item, i))}
      </ul>
      {rest > 0 && (
        <button type="button" class="btn tool-list__more" onClick={() => setShown((n) => n + PAGE_SIZE)}>
          {`Mostrar más · quedan ${rest}`}
        </button>
      )}
    </>
  );
}

export type Tone = "gray" | "filled" | "tinted" | "destructive";

const TONE_CLASS: Record<Tone, string> = {
  gray: "btn",
  filled: "btn btn--primary",
  tinted: "btn btn--tinted",
  destructive: "btn btn--danger",
};

export type CommandButtonProps = ToolOperation & {
  preview: (operation: ToolOperation) => void;
  tone?: Tone;
  // What the button reads, when it differs from the review's label.
  text?: string;
  disabled?: boolean;
};

export function commandEnabled(op: Pick<ToolOperation, "command" | "steps">): boolean {
  return op.command !== "" && (!!op.steps || !tooLong(op.command));
}

export function CommandButton({ preview, tone = "gray", text, disabled = false, ...op }: CommandButtonProps) {
  const onlyLength = op.command !== "" && !op.steps && tooLong(op.command);
  return (
    <button
      type="button"
      class={TONE_CLASS[tone]}
      disabled={disabled || !commandEnabled(op)}
      title={onlyLength && !disabled ? `El comando supera los ${MAX_COMMAND} caracteres` : undefined}
      onClick={() => preview(op)}
    >
      {text ?? op.label}
    </button>
  );
}
