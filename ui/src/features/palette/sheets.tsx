// The palette, the search and the run history: stand-ins that keep the layout whole until their
// own views land.

import "./state";
import { setState, useStore } from "../../lib/store";
import { Sheet } from "../../primitives";

export function PaletteSheet() {
  const open = useStore((s) => s.paletteOpen);
  return open ? <Sheet title="Buscar o ejecutar" class="palette" onClose={() => setState({ paletteOpen: false })} /> : null;
}

export function SearchSheet() {
  const open = useStore((s) => s.searchOpen);
  return open ? <Sheet title="Buscar" class="search" onClose={() => setState({ searchOpen: false })} /> : null;
}

export function HistorySheet() {
  const open = useStore((s) => s.workDialog?.kind === "history");
  return open ? <Sheet title="Historial" class="work" onClose={() => setState({ workDialog: null })} /> : null;
}
