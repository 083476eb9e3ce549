// Where a tool's form plugs in: every family exports its table of forms by tool id, and the
// panel looks the open tool up here. A catalogue entry without a form (or a built-in action,
// catalog.ts), or one that can do nothing on this platform, is not offered.

import type { Platform } from "../../../lib/types";
import { BUILT_IN } from "../catalog";
import { isWindows } from "../operation";
import { ANALYSIS_FORMS } from "./analysis";
import { DEVELOPMENT_FORMS } from "./development";
import { DOCKER_FORMS } from "./docker";
import { FILE_FORMS } from "./files";
import { GIT_FORMS } from "./git";
import { NETWORK_FORMS } from "./network";
import { SYSTEM_FORMS } from "./system";
import type { ToolForm, ToolForms } from "./types";
import { UTILITIES_FORMS } from "./utilities";

export const TOOL_FORMS: ToolForms = {
  ...FILE_FORMS,
  ...ANALYSIS_FORMS,
  ...GIT_FORMS,
  ...DOCKER_FORMS,
  ...NETWORK_FORMS,
  ...SYSTEM_FORMS,
  ...DEVELOPMENT_FORMS,
  ...UTILITIES_FORMS,
};

export function toolForm(id: string): ToolForm | undefined {
  return Object.prototype.hasOwnProperty.call(TOOL_FORMS, id) ? TOOL_FORMS[id] : undefined;
}

// winget exists only on Windows; elsewhere its form could only say so.
const ONLY_ON: Record<string, (platform: Platform) => boolean> = { winget: isWindows };

export function isAvailable(id: string, platform: Platform): boolean {
  const here = Object.prototype.hasOwnProperty.call(ONLY_ON, id) ? ONLY_ON[id](platform) : true;
  return here && (toolForm(id) !== undefined || Object.prototype.hasOwnProperty.call(BUILT_IN, id));
}
