// A run's whole kept output in the page's own view, for when the desktop cannot open it.

import { printable } from "../../../lib/printable";
import { setState, useStore } from "../../../lib/store";
import { Sheet } from "../../../primitives";
import { OutputView } from "./output-view";

export function OutputSheet() {
  const shown = useStore((s) => s.outputSheet);
  if (!shown) return null;
  const close = () => setState({ outputSheet: null });
  return (
    <Sheet title="Salida completa" onClose={close} class="output-sheet" closeText="Listo">
      {shown.note && <p class="output-sheet__note">{shown.note}</p>}
      {shown.command && <p class="output-sheet__command mono">{printable(shown.command)}</p>}
      {shown.truncated && <p class="output-sheet__note">Solo se guardó una parte: la salida era demasiado larga.</p>}
      <OutputView text={printable(shown.text, true)} label="Salida completa" />
    </Sheet>
  );
}
