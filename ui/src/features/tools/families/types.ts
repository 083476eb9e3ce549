// A family's forms, keyed by tool id: the panel shows a tool's form from the table of its family.

import type { ComponentType } from "preact";
import type { ToolFormProps } from "../operation";

export type ToolForm = ComponentType<ToolFormProps>;
export type ToolForms = Record<string, ToolForm>;
