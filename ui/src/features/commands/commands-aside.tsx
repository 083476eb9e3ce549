// The saved-commands aside: a stand-in that keeps the layout whole until its own view lands.

import "./state";
import { useStore } from "../../lib/store";

export function CommandsAside() {
  const open = useStore((s) => s.commandsOpen);
  return open ? <aside class="commands-aside" aria-label="Comandos guardados" /> : null;
}
