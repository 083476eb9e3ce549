// The "Mis comandos" aside at the right of the window: the saved commands of the working folder,
// folded to icons when the window is narrow, when two panes share it or when it has none.

import "./state";
import { useEffect, useMemo, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { commandsForFolder, focusedTerminal } from "../../lib/selectors";
import { useStore, type PageState } from "../../lib/store";
import { Icon, nextFrame, useReorder } from "../../primitives";
import { moveCommandTo, setCommandsOpen } from "./actions";
import { CommandRow } from "./row";

export const NARROW_WIDTH = 1100;

const whereOf = (s: PageState) => focusedTerminal(s, s.folder)?.cwd ?? s.folder;

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_WIDTH);
  useEffect(() => {
    const check = () => setNarrow(window.innerWidth < NARROW_WIDTH);
    check();
    window.addEventListener("resize", check);
    return () => window.removeEventListener("resize", check);
  }, []);
  return narrow;
}

// After a move the row is rendered anew; the focus it had follows it.
function refocus(id: string) {
  nextFrame(() => {
    document.querySelector<HTMLElement>(`.commands-aside [data-command="${CSS.escape(id)}"] .srow__main`)?.focus();
  });
}

export function SavedCommandsAside() {
  const commands = useStore((s) => s.commands);
  const where = useStore(whereOf);
  const shown = useMemo(() => commandsForFolder(commands, where), [commands, where]);
  const split = useStore((s) => s.panes.length === 2);
  const noSession = useStore((s) => s.folder === null);
  const wanted = useStore((s) => s.commandsOpen);
  const narrow = useNarrow();
  const forced = narrow || split || shown.length === 0;
  const [peek, setPeek] = useState(false);
  useEffect(() => setPeek(false), [forced]);
  const open = wanted && (!forced || peek);

  const toggle = () => {
    if (forced) {
      if (!open) setCommandsOpen(true);
      setPeek(!open);
    } else setCommandsOpen(!wanted);
  };

  const order = useReorder(shown.length, (from, to) => {
    const id = shown[from].id;
    const focused = document.activeElement?.closest("[data-command]")?.getAttribute("data-command") === id;
    void moveCommandTo(id, shown[to].id).then(() => focused && refocus(id));
  });

  return (
    <aside class={`commands-aside${open ? " is-open" : " is-compact"}`} aria-label="Mis comandos">
      <div class="commands-aside__head">
        {open && <h2 class="commands-aside__title">Mis comandos</h2>}
        <button
          type="button"
          class="btn--icon commands-aside__toggle"
          aria-label={open ? "Plegar Mis comandos" : "Desplegar Mis comandos"}
          title={open ? "Plegar (se quedan los iconos)" : "Desplegar Mis comandos"}
          aria-expanded={open ? "true" : "false"}
          onClick={toggle}
        >
          <Icon name="sidebar" size={16} />
        </button>
      </div>
      {open && shown.length === 0 && <p class="commands-aside__empty">Aún no hay comandos guardados para esta carpeta. Guarda aquí los que uses a menudo.</p>}
      <ul
        class="commands-aside__list"
        aria-label="Mis comandos"
        ref={(el) => {
          order.listRef.current = el;
        }}
        onClickCapture={order.onClickCapture}
      >
        {shown.map((c, i) => (
          <CommandRow key={c.id} command={c} disabled={noSession} compact={!open} reorder={order.row(i)} />
        ))}
      </ul>
      <button
        type="button"
        class="btn commands-aside__add"
        aria-label={open ? undefined : "Agregar comando"}
        title={open ? undefined : "Agregar comando"}
        onClick={() => actions.editCommand(null)}
      >
        <Icon name="plus" size={14} />
        {open && "Agregar comando"}
      </button>
    </aside>
  );
}
