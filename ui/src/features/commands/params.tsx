// The values a saved command asks for before it runs, with the line that will run.

import "./state";
import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { charCount, fillPlaceholders, MAX_VALUE_CHARS, placeholdersOf, quoteValue, trimSpace, valueProblem } from "../../lib/placeholders";
import { printable } from "../../lib/printable";
import { runTarget } from "../../lib/selectors";
import { setState, useStore, type PageState } from "../../lib/store";
import type { SavedCommand } from "../../lib/types";
import { Sheet } from "../../primitives";

// The shell of the terminal that would run it, or of the new one that would open.
const runShell = (s: PageState) => runTarget(s, s.folder)?.shell || s.shell;

function Params({ saved }: { saved: SavedCommand }) {
  const names = placeholdersOf(saved.command);
  const [values, setValues] = useState<Record<string, string>>({});
  const shell = useStore(runShell);
  const first = useRef<HTMLInputElement>(null);
  const problems = names.map((n) => valueProblem(n, values[n] ?? ""));
  const ready = problems.every((p) => p === null);
  const title = printable(saved.title);

  const close = () => setState({ paramsFor: null });
  const submit = () => {
    if (!ready) return;
    const trimmed = Object.fromEntries(names.map((n) => [n, trimSpace(values[n] ?? "")]));
    close();
    void actions.runSavedCommand(saved.id, trimmed);
  };

  const head = (
    <>
      <button type="button" class="btn" onClick={close}>
        Cancelar
      </button>
      <h2 class="params__title" title={title}>
        <bdi>{title}</bdi>
      </h2>
      <button type="button" class="btn btn--primary" disabled={!ready} onClick={submit}>
        Ejecutar
      </button>
    </>
  );

  return (
    <Sheet title={title} class="params" onClose={close} initialFocus={first} head={head}>
      <form
        class="params__form"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        {names.map((name, i) => {
          const value = values[name] ?? "";
          // A blank field only keeps "Ejecutar" off; a value the core would refuse says why.
          const problem = trimSpace(value) === "" ? null : problems[i];
          const full = charCount(value) >= MAX_VALUE_CHARS;
          return (
            <label key={name} class="params__row">
              <span class="params__name mono" title={name}>
                {name}
              </span>
              <input
                ref={i === 0 ? first : undefined}
                type="text"
                value={value}
                aria-label={name}
                aria-invalid={problem ? "true" : undefined}
                spellcheck={false}
                autocomplete="off"
                onInput={(e) => {
                  // The field stops at the core's limit, counted in characters as the core does.
                  const el = e.currentTarget;
                  const v = charCount(el.value) > MAX_VALUE_CHARS ? Array.from(el.value).slice(0, MAX_VALUE_CHARS).join("") : el.value;
                  if (v !== el.value) el.value = v;
                  setValues((old) => ({ ...old, [name]: v }));
                }}
                onKeyDown={(e) => {
                  if (e.key !== "Enter") return;
                  e.preventDefault();
                  submit();
                }}
              />
              {problem && (
                <small class="params__problem" role="alert">
                  {problem}
                </small>
              )}
              {!problem && full && (
                <small class="params__limit" role="status">
                  {`Máximo ${MAX_VALUE_CHARS} caracteres.`}
                </small>
              )}
            </label>
          );
        })}
        <div class="params__preview">
          <span>Se ejecutará</span>
          <code class="mono">{printable(fillPlaceholders(saved.command, values, (v) => quoteValue(v, shell)), true)}</code>
        </div>
      </form>
    </Sheet>
  );
}

export function ParamsDialog() {
  const id = useStore((s) => s.paramsFor);
  const saved = useStore((s) => (s.paramsFor ? s.commands.find((c) => c.id === s.paramsFor) : undefined));
  // A request for a command that is gone would leave the page counting a dialog that is not there.
  useEffect(() => {
    if (id && !saved) setState({ paramsFor: null });
  }, [id, saved]);
  return id && saved ? <Params key={id} saved={saved} /> : null;
}
