// An on/off row: its title and hint are visible text, the switch drawn beside them shows the
// state.

export function Switch({
  label,
  name,
  hint,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  // What assistive technology reads, when it differs from the visible title.
  name?: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="settings__row settings__switch"
      aria-checked={checked ? "true" : "false"}
      aria-label={name}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="settings__row-text">
        <span class="settings__row-title">{label}</span>
        {hint && <span class="settings__row-hint">{hint}</span>}
      </span>
      <span class={`switch${checked ? " is-on" : ""}`} aria-hidden="true">
        <span class="switch__knob" />
      </span>
    </button>
  );
}
