// The tools panel the composer shows in tools mode: a stand-in until its own view lands.

import type { ToolsPanelProps } from "../../lib/hosts";

export function ToolsPanel(_props: ToolsPanelProps) {
  return null;
}
