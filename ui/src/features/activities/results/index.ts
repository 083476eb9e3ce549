// Action results: shown inside the activity cards and reused by the tools panel.
export { FilesResult, ScanProgress } from "./files";
export { DiffView, DiffSheet } from "./diff";
export { GitResultView, GitGroup, CommitBox, PublishButton } from "./git";
export { ScriptsView, ScriptConfirm } from "./scripts";
export { RevealButton } from "./reveal";
