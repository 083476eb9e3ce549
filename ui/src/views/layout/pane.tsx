import { actions, useStore, sessionName } from "../core";
import { SessionPane } from "../slots";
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
      <SessionPane folder={folder} pane={index} />
    </section>
  );
}
