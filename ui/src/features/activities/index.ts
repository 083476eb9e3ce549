// What the layout shows of the activities: the results dock, and for the composer the strip
// activity's view and agent panel.
export { AgentProgress } from "./agent/agent-panel";
export { ResultsDock } from "./blocks/dock";
export { AiStrip } from "./blocks/strip";
export { OutputSheet } from "./runs/output-sheet";
export { ActivityTextSheet, openActivityText } from "./blocks/text-sheet";
// The result views the tools panel shows in its feedback.
export { FilesResult, GitResultView, ScanProgress, ScriptConfirm, ScriptsView } from "./results";
