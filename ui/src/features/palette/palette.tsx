// "Paleta rápida": terminals, actions, sessions and saved commands, filtered as the person types.

import "./state";
import { useMemo, useState } from "preact/hooks";
import { printable } from "../../lib/printable";
import { setState, useStore } from "../../lib/store";
import { CommandIcon, Icon } from "../../primitives";
import { buildEntries, filterEntries, type Entry } from "./entries";
import { Finder } from "./finder";

export function Palette() {
  const open = useStore((s) => s.paletteOpen);
  return open ? <PaletteDialog /> : null;
}

function PaletteDialog() {
  const platform = useStore((s) => s.platform);
  const folder = useStore((s) => s.folder);
  const folders = useStore((s) => s.folders);
  const folderMeta = useStore((s) => s.folderMeta);
  const folderInfo = useStore((s) => s.folderInfo);
  const panes = useStore((s) => s.panes);
  const sessions = useStore((s) => s.sessions);
  const sleeping = useStore((s) => s.sleeping);
  const commands = useStore((s) => s.commands);
  const focusTerm = useStore((s) => s.focusTerm);
  const [query, setQuery] = useState("");
  const entries = useMemo(
    () => buildEntries({ platform, folder, folders, folderMeta, folderInfo, panes, sessions, sleeping, commands, focusTerm }),
    [platform, folder, folders, folderMeta, folderInfo, panes, sessions, sleeping, commands, focusTerm],
  );
  const shown = useMemo(() => filterEntries(entries, query, platform), [entries, query, platform]);
  const close = () => setState({ paletteOpen: false });

  return (
    <Finder
      title="Paleta rápida"
      placeholder="Busca una terminal, sesión, acción o comando"
      inputLabel="Buscar en la paleta"
      class="palette"
      query={query}
      onQuery={setQuery}
      items={shown}
      itemKey={(e: Entry) => e.key}
      onClose={close}
      onChoose={(e: Entry) => {
        close();
        e.run();
      }}
      render={(e: Entry) => (
        <>
          <span class="finder__icon">{e.commandIcon !== undefined ? <CommandIcon id={e.commandIcon} /> : <Icon name={e.icon} />}</span>
          {e.tag && <span class="tag">{e.tag}</span>}
          <span class="finder__label">{printable(e.label)}</span>
          <span class="finder__hint mono">{printable(e.hint)}</span>
        </>
      )}
    />
  );
}
