// Where the views of the sidebar, the session pane, the saved-commands aside and the dialogs are
// mounted. Each is the smallest stand-in that keeps the layout whole until its own view lands.
import { actions, sessionName, setState, useStore } from "./core";
import { SessionView } from "./session/session-view";
import { Sheet } from "./sheet";

function SidebarItem({ folder, index }: { folder: string; index: number }) {
  const name = useStore((s) => sessionName(s, folder));
  const current = useStore((s) => s.folder === folder);
  return (
    <li>
      <button
        type="button"
        class="sidebar__item"
        aria-current={current ? "true" : undefined}
        title={index < 9 ? `${name} (${index + 1})` : name}
        onClick={() => void actions.switchFolder(folder)}
      >
        {name}
      </button>
    </li>
  );
}

export function Sidebar() {
  const list = useStore((s) => s.folders);
  return (
    <nav class="sidebar" aria-label="Sesiones">
      <div class="sidebar__inner">
        <ul class="sidebar__list">
          {list.map((f, i) => (
            <SidebarItem key={f} folder={f} index={i} />
          ))}
        </ul>
        <button type="button" class="btn sidebar__new" onClick={() => void actions.newSessionFromDialog()}>
          Nueva sesión
        </button>
      </div>
    </nav>
  );
}

export function SessionPane({ folder, pane }: { folder: string; pane: number }) {
  return <SessionView folder={folder} pane={pane} />;
}

export function CommandsAside() {
  const open = useStore((s) => s.commandsOpen);
  return open ? <aside class="commands-aside" aria-label="Comandos guardados" /> : null;
}

export function Dialogs() {
  const settings = useStore((s) => s.settingsOpen);
  const palette = useStore((s) => s.paletteOpen);
  const search = useStore((s) => s.searchOpen);
  const work = useStore((s) => s.workDialog);
  return (
    <>
      {palette && <Sheet title="Buscar o ejecutar" class="palette" onClose={() => setState({ paletteOpen: false })} />}
      {search && <Sheet title="Buscar" class="search" onClose={() => setState({ searchOpen: false })} />}
      {work && (
        <Sheet
          title={work.kind === "processes" ? "Procesos y puertos" : "Historial"}
          class="work"
          onClose={() => setState({ workDialog: null })}
        />
      )}
      {settings && <Sheet title="Ajustes" class="settings" onClose={() => setState({ settingsOpen: false, settingsFocus: null })} />}
    </>
  );
}
