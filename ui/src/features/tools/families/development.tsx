// Development tools: project, packages, node, venv, variables, env and winget (scripts is a built-in action).
//
// Each tool's form goes into the table below under its id, as in files.tsx; the panel lists a
// tool of the catalogue only once its form (or built-in action) is there.

import type { ToolForms } from "./types";

export const DEVELOPMENT_FORMS: ToolForms = {};
