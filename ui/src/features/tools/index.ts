export { ProcessesSheet } from "./processes-sheet";
export { ToolsPanel } from "./tools-panel";
