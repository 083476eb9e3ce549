// An on/off switch with its label (its own class names: the settings draw a `.switch` of theirs).

export function Switch({
  label,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class="cmd-switch"
      aria-checked={checked ? "true" : "false"}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="cmd-switch__label">{label}</span>
      <span class="cmd-switch__track" aria-hidden="true">
        <span class="cmd-switch__thumb" />
      </span>
    </button>
  );
}
