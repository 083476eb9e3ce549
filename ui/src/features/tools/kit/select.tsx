// A labelled choice of a form: the label above (or beside, `inline`) a native select.

export interface ToolOption {
  value: string;
  label?: string;
}

export function ToolSelect({
  label,
  value,
  options,
  change,
  inline = false,
  disabled = false,
}: {
  label: string;
  value: string;
  options: readonly (string | ToolOption)[];
  change: (value: string) => void;
  inline?: boolean;
  disabled?: boolean;
}) {
  return (
    <label class={inline ? "tool-field tool-field--inline" : "tool-field"}>
      <span class="tool-field__label">{label}</span>
      <select value={value} disabled={disabled} onChange={(e) => change(e.currentTarget.value)}>
        {options.map((o) => {
          const { value: v, label: text } = typeof o === "string" ? { value: o, label: o } : o;
          return (
            <option key={v} value={v}>
              {text ?? v}
            </option>
          );
        })}
      </select>
    </label>
  );
}
