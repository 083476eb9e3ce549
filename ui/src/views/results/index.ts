// Action results: shown inside the activity cards and reused by the tools panel.
export {
  FilesResult,
  ScanProgress,
  DiffView,
  DiffSheet,
  GitResultView,
  GitGroup,
  CommitBox,
  PublishButton,
  ScriptsView,
  ScriptConfirm,
  RevealButton,
} from "./stubs";
