// What each composer shows of the other features.

import { AgentProgress, AiStrip } from "../../features/activities";
import type { ComposerHosts } from "../../features/composer";
import { PathBar } from "../../features/folders";
import { ModelPicker } from "../../features/settings/model-picker";
import { HostedToolsPanel } from "./tool-views";

export const COMPOSER_HOSTS: ComposerHosts = {
  PathBar,
  AgentPanel: AgentProgress,
  Strip: AiStrip,
  Tools: HostedToolsPanel,
  ModelPicker,
};
