// The processes and ports view: a stand-in that keeps the layout whole until its own view lands.

import { setState, useStore } from "../../lib/store";
import { Sheet } from "../../primitives";

export function ProcessesSheet() {
  const open = useStore((s) => s.workDialog?.kind === "processes");
  return open ? <Sheet title="Procesos y puertos" class="work" onClose={() => setState({ workDialog: null })} /> : null;
}
