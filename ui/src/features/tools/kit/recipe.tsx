// The generic form of the tools that are only a few fields and the commands built from them. A
// family describes its tool with a `RecipeSpec` and gets the form from `recipeForm`.

import type { ComponentChildren } from "preact";
import { printable } from "../../../lib/printable";
import type { Platform } from "../../../lib/types";
import { useToolContext, type ToolFormProps } from "../operation";
import { CommandButton, ToolTextField, type Tone } from "./controls";
import { toolField } from "./fields";
import { pickPath } from "./pickers";
import { ProgramCheck } from "./program-check";
import { toolQuery, type QueryState } from "./query";

export interface RecipeTextField {
  label: string;
  hint: string;
  key?: "text" | "extra" | "script";
  picker?: "directory" | "file";
}

export interface RecipeChoiceField {
  label: string;
  options: string[];
  key: "choice";
}

// A checkbox that sets the `empty` value and empties (and disables) the field it clears.
export interface RecipeCheckField {
  label: string;
  key: "empty";
  clears?: "text" | "extra" | "script";
}

export type RecipeField = RecipeTextField | RecipeChoiceField | RecipeCheckField;

export interface RecipeAction {
  label: string;
  command: string;
  // What the command does, in words, from the same values.
  says?: string;
  warning?: string;
  readOnly?: boolean;
}

export interface Recipe {
  fields: RecipeField[];
  note?: string;
  actions: RecipeAction[];
}

export interface RecipeValues {
  text: string;
  extra: string;
  script: string;
  choice: string;
  empty: boolean;
}

export const EMPTY_VALUES: RecipeValues = { text: "", extra: "", script: "", choice: "", empty: false };

export interface RecipeArgs {
  platform: Platform;
  values: RecipeValues;
  cwd: string;
  // Whether the spec's `probe` path exists, once known.
  probed?: QueryState<boolean>;
}

export interface RecipeSpec {
  recipe: (args: RecipeArgs) => Recipe | null;
  // The program the commands call, shown as a compact check.
  program?: (args: RecipeArgs) => string | null;
  // The tool's own lines before the recipe's note, and its warnings after the fields.
  notes?: (args: RecipeArgs & { set: (values: RecipeValues) => void }) => ComponentChildren;
  warnings?: (args: RecipeArgs) => ComponentChildren;
  // A path the commands would create: they stay blank until it is known not to exist.
  target?: (args: RecipeArgs) => string | null;
  // A path whose existence the recipe reads (as `probed`) to choose its actions.
  probe?: (args: RecipeArgs) => string | null;
  // Actions of the recipe this tool does not show.
  hidden?: (args: RecipeArgs) => string[];
  // Values are not remembered (a typed value must not outlive the form).
  forget?: boolean;
  // Read-only commands too must run in the user's own terminal.
  ownTerminal?: boolean;
  // The tool shows no "Revisa los campos…" line.
  quiet?: boolean;
}

export function isChoice(field: RecipeField): field is RecipeChoiceField {
  return "options" in field;
}

export function isCheck(field: RecipeField): field is RecipeCheckField {
  return field.key === "empty";
}

// The recipe for these values, with an unset or unknown choice taken as the first option.
export function resolveRecipe(spec: RecipeSpec, args: RecipeArgs): { recipe: Recipe | null; args: RecipeArgs } {
  const first = spec.recipe(args);
  const choice = first?.fields.find(isChoice);
  if (!choice || choice.options.includes(args.values.choice)) return { recipe: first, args };
  const fixed = { ...args, values: { ...args.values, choice: choice.options[0] ?? "" } };
  return { recipe: spec.recipe(fixed), args: fixed };
}

const DESTRUCTIVE = new Set(["Quitar", "Limpiar", "Detener"]);

export function actionTone(label: string, index: number): Tone {
  if (DESTRUCTIVE.has(label)) return "destructive";
  return index === 0 ? "filled" : "gray";
}

export function RecipeTool({ spec, tool, cwd, preview }: ToolFormProps & { spec: RecipeSpec }) {
  const { platform } = useToolContext();
  const [stored, setValues] = toolField<RecipeValues>("values", EMPTY_VALUES, !spec.forget);
  const probePath = spec.probe?.({ platform, values: stored, cwd }) ?? null;
  const probed = toolQuery<boolean>(cwd, "exists", probePath ?? "", probePath !== null, 180);
  const { recipe, args } = resolveRecipe(spec, { platform, values: stored, cwd, probed: probePath === null ? undefined : probed });
  const values = args.values;
  const target = spec.target?.(args) ?? null;
  const exists = toolQuery<boolean>(cwd, "exists", target ?? "", target !== null, 200);
  if (!recipe) return <p class="tool-empty">Selecciona otra herramienta.</p>;
  const program = spec.program?.(args) ?? null;
  const hidden = new Set(spec.hidden?.(args) ?? []);
  const shown = recipe.actions.filter((a) => !hidden.has(a.label));
  const blocked = target !== null && (exists.loading || exists.error !== undefined || exists.value !== false);
  const set = (key: keyof RecipeValues, v: string) => setValues({ ...values, [key]: v });
  const main = recipe.fields.find((f) => !isCheck(f));
  const mainText = main && !isCheck(main) ? String(values[main.key ?? "text"]) : "";
  const cleared = new Set(recipe.fields.flatMap((f) => (isCheck(f) && f.clears && values.empty ? [f.clears] : [])));
  const commands = shown.map((a) => (blocked ? "" : a.command));
  return (
    <div class="tool-form recipe">
      {program && <ProgramCheck name={program} cwd={cwd} compact preview={preview} />}
      {spec.notes?.({ ...args, set: setValues })}
      {recipe.note && <p class="tool-note">{recipe.note}</p>}
      {recipe.fields.map((f) =>
        isCheck(f) ? (
          <label class="tool-check" key={f.label}>
            <input
              type="checkbox"
              checked={values.empty}
              onChange={(e) => {
                const on = e.currentTarget.checked;
                setValues({ ...values, empty: on, ...(on && f.clears ? { [f.clears]: "" } : {}) });
              }}
            />{" "}
            {f.label}
          </label>
        ) : isChoice(f) ? (
          <label class="tool-field" key={f.label}>
            <span class="tool-field__label">{f.label}</span>
            <select value={values.choice} onChange={(e) => set("choice", e.currentTarget.value)}>
              {f.options.map((o) => (
                <option key={o} value={o}>
                  {o}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <ToolTextField
            key={f.label}
            label={f.label}
            hint={f.hint}
            value={values[f.key ?? "text"]}
            change={(v) => set(f.key ?? "text", v)}
            disabled={cleared.has(f.key ?? "text")}
          >
            {f.picker && f.picker !== "directory" && (
              <button type="button" class="btn" onClick={() => void pickPath("file", cwd).then((p) => p && set(f.key ?? "text", p))}>
                Archivo…
              </button>
            )}
            {f.picker && f.picker !== "file" && (
              <button type="button" class="btn" onClick={() => void pickPath("directory", cwd).then((p) => p && set(f.key ?? "text", p))}>
                Carpeta…
              </button>
            )}
          </ToolTextField>
        ),
      )}
      {target !== null && (
        <p class="tool-line">
          Destino · <span class="mono">{printable(target)}</span>
        </p>
      )}
      {target !== null && exists.value === true && <p class="tool-warn">El destino ya existe. Elige otro nombre.</p>}
      {target !== null && exists.error !== undefined && <p class="tool-warn">{printable(exists.error, true)}</p>}
      {spec.warnings?.(args)}
      <div class="tool-actions">
        {shown.map((a, i) => (
          <CommandButton
            key={a.label}
            label={a.label}
            says={a.says}
            command={commands[i]}
            warning={a.warning}
            readOnly={a.readOnly}
            alternate={a.readOnly && !spec.ownTerminal}
            openPath={target ?? undefined}
            tone={actionTone(a.label, i)}
            preview={preview}
          />
        ))}
      </div>
      {mainText.trim() !== "" && !spec.quiet && tool !== "project" && commands.every((c) => c === "") && (
        <p class="tool-hint">Revisa los campos para preparar el comando.</p>
      )}
    </div>
  );
}

export function recipeForm(spec: RecipeSpec) {
  return (props: ToolFormProps) => <RecipeTool {...props} spec={spec} />;
}
