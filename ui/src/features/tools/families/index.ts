// Where a tool's form plugs in: every family exports its table of forms by tool id, and the
// panel looks the open tool up here. A catalogue entry without a form (or a built-in action,
// catalog.ts) is not offered.

import { BUILT_IN } from "../catalog";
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

export function isAvailable(id: string): boolean {
  return toolForm(id) !== undefined || Object.prototype.hasOwnProperty.call(BUILT_IN, id);
}
