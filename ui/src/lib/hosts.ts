// The props of the views one feature shows inside another's, which the layout hands over: both
// sides name the contract here, neither imports the other.

import type { ComponentType } from "preact";
import type { Activity, LargeFilesResult, Session } from "./types";

export interface ToolsPanelProps {
  folder: string;
  // The focused terminal's folder, else the session's start folder, else the session key.
  cwd: string;
  // The focused terminal, when the folder has one.
  terminal: Session | null;
  // The field's text: the panel's search.
  query: string;
  // Sets the field's text.
  search: (text: string) => void;
  focusField: () => void;
  // Arrow Up, Arrow Down, Enter and Escape typed in the field go to the panel's handlers here.
  keys: Set<(e: KeyboardEvent) => void>;
  close: () => void;
  // Puts a command into the terminal's command draft and leaves tools mode for command mode.
  edit: (command: string) => void;
}

// What the tools panel shows of the activities and folders features.
export interface ToolViews {
  // A built-in action's result (git status, the package scripts) or its script confirmation.
  ActionResult: ComponentType<{ activity: Activity; beforeOverlay: () => void; onStart: (started: Activity) => void }>;
  FilesResult: ComponentType<{ activity: Activity; result: LargeFilesResult; onDrill?: (label: string) => void; nested?: boolean }>;
  ScanProgress: ComponentType<{ activity: Activity }>;
  PathTrail: ComponentType<{ cwd: string; visit: (path: string) => void }>;
}
