// Network tools: network, dns, connections, http and interfaces; ports lives with the system tools.
//
// Each tool's form goes into the table below under its id, as in files.tsx; the panel lists a
// tool of the catalogue only once its form (or built-in action) is there.

import type { ToolForms } from "./types";

export const NETWORK_FORMS: ToolForms = {};
