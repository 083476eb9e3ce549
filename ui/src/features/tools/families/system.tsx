// System tools: monitor, processes, ports, services, startup, hardware and schedule.
//
// Each tool's form goes into the table below under its id, as in files.tsx; the panel lists a
// tool of the catalogue only once its form (or built-in action) is there.

import type { ToolForms } from "./types";

export const SYSTEM_FORMS: ToolForms = {};
