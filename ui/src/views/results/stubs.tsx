import type { Activity, GitChange, GitResult, LargeFilesResult, ScriptPreview, ScriptsResult } from "../../lib/types";

export function FilesResult(_: {
  activity: Activity;
  result: LargeFilesResult;
  onDrill?: (label: string) => void;
  nested?: boolean;
}) {
  return null;
}
export function ScanProgress(_: { activity: Activity }) {
  return null;
}
export function DiffView(_: { text: string; label: string; patch?: boolean }) {
  return null;
}
export function DiffSheet(_: { activity: Activity; path: string; staged: boolean; onClose: () => void }) {
  return null;
}
export function GitResultView(_: { activity: Activity; result: GitResult }) {
  return null;
}
export function GitGroup(_: {
  activity: Activity;
  title: string;
  items: GitChange[];
  root: string;
  tone: string;
  kind: string;
  busy: boolean;
}) {
  return null;
}
export function CommitBox(_: { activity: Activity; busy: boolean }) {
  return null;
}
export function PublishButton(_: { activity: Activity; busy: boolean; branch: string }) {
  return null;
}
export function ScriptsView(_: { activity: Activity; result: ScriptsResult; onStart?: (a: Activity) => void }) {
  return null;
}
export function ScriptConfirm(_: { activity: Activity; preview: ScriptPreview }) {
  return null;
}
export function RevealButton(_: { path: string; name: string }) {
  return null;
}
