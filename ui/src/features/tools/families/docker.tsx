// Docker tools: containers, images, volumes, logs and compose.
//
// Each tool's form goes into the table below under its id, as in files.tsx; the panel lists a
// tool of the catalogue only once its form (or built-in action) is there.

import type { ToolForms } from "./types";

export const DOCKER_FORMS: ToolForms = {};
