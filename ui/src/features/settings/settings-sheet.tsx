// The settings: a stand-in that keeps the layout whole until its own view lands.

import { setState, useStore } from "../../lib/store";
import { Sheet } from "../../primitives";

export function SettingsSheet() {
  const open = useStore((s) => s.settingsOpen);
  return open ? <Sheet title="Ajustes" class="settings" onClose={() => setState({ settingsOpen: false, settingsFocus: null })} /> : null;
}
