// The props of the views one feature shows inside another's, which the layout hands over: both
// sides name the contract here, neither imports the other.

export interface ToolsPanelProps {
  folder: string;
  // The focused terminal's folder, else the session's start folder, else the session key.
  cwd: string;
  // The field's text: the panel's search.
  query: string;
  // Arrow Up, Arrow Down, Enter and Escape typed in the field go to the panel's handlers here.
  keys: Set<(e: KeyboardEvent) => void>;
  close: () => void;
}
