import { actions } from "../../lib/actions";
import { sessionName } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import { Icon } from "../../primitives";
import { SessionHead, SessionMenuButton } from "../../features/folders";
import { SessionPane } from "./session-pane";
import { useFolderLook } from "./look";

export function Pane({ index }: { index: number }) {
  const folder = useStore((s) => s.panes[index] ?? null);
  const focused = useStore((s) => s.focusPane === index);
  const name = useStore((s) => sessionName(s, s.panes[index] ?? null));
  const look = useFolderLook(folder);
  if (!folder) return null;
  return (
    <section
      class={`pane${focused ? " is-focused" : ""}`}
      aria-label={`Panel: ${name}`}
      style={look.style}
      data-folder-theme={look.theme}
      onPointerDown={() => actions.selectPane(index)}
      onFocusIn={() => actions.selectPane(index)}
    >
      <header class="pane__head">
        <SessionHead folder={folder} />
        <SessionMenuButton folder={folder} />
        <button
          type="button"
          class="toolbar__btn"
          aria-label={`Cerrar el panel de ${name}`}
          title="Cerrar este panel"
          onClick={(e) => {
            e.stopPropagation();
            actions.closePane(index);
          }}
        >
          <Icon name="close" size={14} />
        </button>
      </header>
      <SessionPane folder={folder} pane={index} />
    </section>
  );
}
