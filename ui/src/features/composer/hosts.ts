// The views of other features that the composer shows: the layout hands them in, so the
// composer knows their props and nothing else of them.

import type { ComponentType } from "preact";
import type { ToolsPanelProps } from "../../lib/hosts";
import type { Activity } from "../../lib/types";

export interface ComposerHosts {
  // The focused terminal's path bar, first in the context line.
  PathBar?: ComponentType<{ terminal: string; cwd: string; folder: string }>;
  // Above the field: the strip activity's agent panel, then its view (hidden while the agent
  // waits for a tool approval, which the panel asks for).
  AgentPanel?: ComponentType<{ activity: Activity }>;
  Strip?: ComponentType<{ folder: string; id: string }>;
  // In tools mode, above the field: the tools panel.
  Tools?: ComponentType<ToolsPanelProps>;
  // In agent mode, beside the mode switch: the provider and model picker.
  ModelPicker?: ComponentType;
}

export const NO_HOSTS: ComposerHosts = {};
