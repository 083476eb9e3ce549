// What a form hands the panel to review and run, and what the panel hands every form.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { ToolViews } from "../../lib/hosts";
import type { Activity, Platform } from "../../lib/types";

// A path the review showed, and whether it existed then; the runner asks again before the step.
export interface PathCheck {
  path: string;
  exists: boolean;
}

export interface ToolStep {
  command: string;
  undo?: string;
  checks?: PathCheck[];
  undoChecks?: PathCheck[];
}

export interface ToolOperation {
  label: string;
  command: string;
  // What the command will do, said in Spanish from the same values it was built from.
  says?: string;
  warning?: string;
  steps?: ToolStep[];
  undo?: string;
  checks?: PathCheck[];
  undoChecks?: PathCheck[];
  perform?: () => Promise<unknown>;
  readOnly?: boolean;
  alternate?: boolean;
  confirmName?: string;
  openPath?: string;
  success?: () => void;
  onStart?: () => void;
}

// The review's first line: the tool's own sentence, or one made of the label for a tool that
// has none, so no review opens on the command alone.
export function operationSays(op: Pick<ToolOperation, "says" | "label" | "readOnly">): string {
  if (op.says && op.says.trim() !== "") return op.says;
  return op.readOnly ? `Consultará «${op.label}» sin cambiar nada.` : `Hará «${op.label}» en esta carpeta.`;
}

export const MAX_COMMAND = 4000;

// Counted in characters (code points), as every length limit of the page.
export function commandLength(command: string): number {
  let n = 0;
  for (const _ of command) n += 1;
  return n;
}

export function tooLong(command: string): boolean {
  return command.length > MAX_COMMAND && commandLength(command) > MAX_COMMAND;
}

export interface ToolContext {
  // The text form of [folder, terminal id, cwd, tool id]: the key of the form's remembered fields.
  scope: string;
  refresh: number;
  // A package name taken from the search text.
  seed: string | null;
  // The feedback activity, live from the store.
  activity: Activity | null;
  go: (id: string) => void;
  reload: () => void;
  beforeOverlay: () => void;
  platform: Platform;
  folder: string;
  // What the panel shows of other features (the path trail, result views).
  views?: ToolViews;
}

export const NO_CONTEXT: ToolContext = {
  scope: "",
  refresh: 0,
  seed: null,
  activity: null,
  go: () => {},
  reload: () => {},
  beforeOverlay: () => {},
  platform: "linux",
  folder: "",
};

export const ToolContextValue = createContext<ToolContext>(NO_CONTEXT);

export function useToolContext(): ToolContext {
  return useContext(ToolContextValue);
}

// What every form receives.
export interface ToolFormProps {
  tool: string;
  cwd: string;
  preview: (operation: ToolOperation) => void;
  terminal: string | null;
  // False while the review covers the form.
  active: boolean;
}

export function isWindows(platform: Platform): boolean {
  return platform === "windows";
}
