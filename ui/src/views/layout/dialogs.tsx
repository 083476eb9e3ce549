// Where the views of the sidebar, the session pane, the saved-commands aside and the dialogs are
// mounted. Each is the smallest stand-in that keeps the layout whole until its own view lands.
import { setState, useStore } from "../core";
import { SessionView } from "../../features/terminals/term-card";
import { Sheet } from "../../primitives/sheet";
import { DeleteSessionSheet, FolderEditor } from "../../features/folders/sidebar/editor";

export { Sidebar } from "../../features/folders/sidebar/sidebar";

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
      <FolderEditor />
      {palette && <Sheet title="Buscar o ejecutar" class="palette" onClose={() => setState({ paletteOpen: false })} />}
      {search && <Sheet title="Buscar" class="search" onClose={() => setState({ searchOpen: false })} />}
      {work && (
        <Sheet
          title={work.kind === "processes" ? "Procesos y puertos" : "Historial"}
          class="work"
          onClose={() => setState({ workDialog: null })}
        />
      )}
      <DeleteSessionSheet />
      {settings && <Sheet title="Ajustes" class="settings" onClose={() => setState({ settingsOpen: false, settingsFocus: null })} />}
    </>
  );
}
