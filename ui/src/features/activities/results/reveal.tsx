import { actions } from "../../../lib/actions";
import { printable } from "../../../lib/printable";
import { revealLabel } from "../../../lib/selectors";
import { Icon } from "../../../primitives";

export function RevealButton({ path, name }: { path: string; name: string }) {
  const label = revealLabel();
  return (
    <button
      type="button"
      class="btn btn--icon"
      title={label}
      aria-label={`${label}: ${printable(name)}`}
      onClick={() => void actions.revealPath(path)}
    >
      <Icon name="folder" size={14} />
    </button>
  );
}
