// What the tools panel shows of the other features: the results of its built-in actions and the
// path trail of its file browser.

import { FilesResult, GitResultView, ScanProgress, ScriptConfirm, ScriptsView } from "../../features/activities";
import { PathTrail } from "../../features/folders";
import type { ToolsPanelProps, ToolViews } from "../../lib/hosts";
import type { Activity } from "../../lib/types";
import { lazyView } from "../../lib/lazy-view";

function ActionResult({ activity, beforeOverlay, onStart }: { activity: Activity; beforeOverlay: () => void; onStart: (started: Activity) => void }) {
  const r = activity.result;
  if (activity.status === "awaitingConfirmation" && activity.confirmation) return <ScriptConfirm activity={activity} preview={activity.confirmation} />;
  if (r?.type === "git") return <GitResultView activity={activity} result={r} beforeOverlay={beforeOverlay} />;
  if (r?.type === "scripts") return <ScriptsView activity={activity} result={r} onStart={onStart} />;
  return null;
}

export const TOOL_VIEWS: ToolViews = { ActionResult, FilesResult, ScanProgress, PathTrail: ({ cwd, visit }) => <PathTrail cwd={cwd} visit={visit} /> };

// The panel, its fifty tools and their forms load the first time it is opened.
const ToolsPanel = lazyView(() => import("../../features/tools/tools-panel").then((m) => m.ToolsPanel));

export function HostedToolsPanel(props: ToolsPanelProps) {
  return <ToolsPanel {...props} views={TOOL_VIEWS} />;
}
