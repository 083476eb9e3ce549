// What belongs to a session as a whole: its actions menu, its name heading and the menu button
// that the toolbar and the split panes show beside it.
import "../state";
import { useRef, useState } from "preact/hooks";
import { api, errorText } from "../../../lib/api";
import { actions } from "../../../lib/actions";
import { errorNotice } from "../../../lib/notices";
import { sameFolder } from "../../../lib/paths";
import { focusedTerminal, folderMetaOf, isWorkspace, revealLabel, sessionName } from "../../../lib/selectors";
import { getState, setState, useStore } from "../../../lib/store";
import { Icon, Menu, type MenuItem } from "../../../primitives";
import { colorClass, shownName, startFolder } from "./model";
import { editFolder } from "../actions";

function unfold(folder: string): void {
  const s = getState();
  if (s.folded[folder]) setState({ folded: { ...s.folded, [folder]: false } });
}

export async function newTerminalIn(folder: string): Promise<void> {
  unfold(folder);
  await actions.switchFolder(folder);
  if (sameFolder(getState().folder, folder)) await actions.newTerminal(true, folder);
}

async function relocate(folder: string): Promise<void> {
  const to = await actions.pickFolder("¿Dónde está ahora esta carpeta?");
  if (!to) return;
  try {
    const r = await api.relocateFolder(folder, to);
    // The core moves the session's look to the new entry, unless that one has its own; the
    // answer carries only the list, so the page moves it the same way.
    const meta = { ...getState().folderMeta };
    const old = Object.keys(meta).find((k) => sameFolder(k, folder));
    if (old !== undefined) {
      const look = meta[old];
      delete meta[old];
      if (!Object.keys(meta).some((k) => sameFolder(k, r.folder))) meta[r.folder] = look;
    }
    setState({ folder: r.folder, folders: r.folders, folderMeta: meta });
  } catch (e) {
    errorNotice(errorText(e));
  }
}

// Built when the menu opens, from the state of that moment.
export function sessionMenuItems(folder: string): MenuItem[] {
  const s = getState();
  const current = sameFolder(s.folder, folder);
  const pane = s.panes.findIndex((p) => sameFolder(p, folder));
  const dir = startFolder(s, folder);
  const items: MenuItem[] = [
    { label: "Nueva terminal", icon: "plus", run: () => void newTerminalIn(folder) },
    { label: "Personalizar…", icon: "pencil", run: () => editFolder(folder) },
    {
      label: "Historial",
      icon: "clock",
      run: () => setState({ workDialog: { kind: "history", folder, terminal: focusedTerminal(getState(), folder)?.id ?? null } }),
    },
    {
      label: "Modo concentración",
      icon: "zen",
      run: async () => {
        if (!current) await actions.switchFolder(folder);
        if (sameFolder(getState().folder, folder)) setState({ zen: true });
      },
    },
  ];
  if (s.panes.length === 2 && pane >= 0) items.push({ label: "Cerrar el panel", icon: "close", run: () => actions.closePane(pane) });
  else if (pane < 0 && !current) items.push({ label: "Abrir al lado", icon: "split", run: () => actions.openBeside(folder) });
  if (dir) items.push({ label: revealLabel(s.platform), icon: "folder", run: () => void actions.revealPath(dir) });
  if (!isWorkspace(folder)) items.push({ label: "Reubicar…", icon: "search", run: () => void relocate(folder) });
  items.push({ label: "Eliminar sesión…", icon: "trash", destructive: true, run: () => setState({ deleteAsk: folder }) });
  return items;
}

export function SessionMenuButton({ folder }: { folder: string }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const name = useStore((s) => shownName(sessionName(s, folder)));
  return (
    <>
      <button
        ref={button}
       
        class="toolbar__btn"
        aria-label="Acciones de sesión"
        title="Acciones de sesión"
        aria-haspopup="menu"
        aria-expanded={open ? "true" : "false"}
        onClick={() => setOpen(!open)}
      >
        <Icon name="more" />
      </button>
      {open && (
        <Menu
          anchor={button.current}
          label={`Opciones de ${name}`}
          items={sessionMenuItems(folder)}
          trigger={button.current}
          onClose={(back) => {
            setOpen(false);
            if (back) button.current?.focus();
          }}
        />
      )}
    </>
  );
}

export function SessionHead({ folder }: { folder: string }) {
  const name = useStore((s) => shownName(sessionName(s, folder)));
  const color = useStore((s) => colorClass("bg", folderMetaOf(s, folder).color));
  const dir = useStore((s) => startFolder(s, folder));
  return (
    <h2 class="session-head">
      {color && <span class={`session-dot ${color}`} aria-hidden="true" />}
      <button
       
        class="session-chip"
        title={dir ? `Personalizar · ${shownName(dir)}` : "Personalizar"}
        onClick={() => editFolder(folder)}
      >
        <bdi>{name}</bdi>
      </button>
    </h2>
  );
}
