// The core's JSON records as the page receives them. Members the page does not read may be
// missing in older data, so the page treats every list or map here as possibly absent when it
// comes from outside (see store.loadSnapshot) and only trusts these shapes after that.

export type Platform = "windows" | "macos" | "linux" | (string & {});
export type ProviderId = "gemini" | "claude" | "openai" | "grok" | "local";
export type AiReadAccess = "ask" | "allow" | "never";
export type AiAutonomy = "ask" | "delicate" | "auto";
export type Effort = "low" | "medium" | "high";

export type ActivityStatus =
  | "interpreting"
  | "awaitingConfirmation"
  | "running"
  | "succeeded"
  | "failed"
  | "cancelled"
  | "needsClarification"
  | "outOfCatalog"
  | "declined"
  // Typed into a shell that reports nothing: how the command ended is not known.
  | "unknown";

export type Origin = { kind: "quick" } | { kind: "ai"; provider: ProviderId; model: string };

export type Action =
  | { type: "largeFiles"; limit: number; hideTechnical: boolean }
  | { type: "gitStatus" }
  | { type: "listScripts" }
  | { type: "runScript"; name: string }
  | { type: "runCommand"; id: string; title?: string; command?: string }
  | { type: "exec"; command: string; title?: string }
  | { type: "terminal" };

export interface Interactive {
  kind: "remote" | "shell" | "repl" | "screen";
  label: string;
}

export interface TermRun {
  command: string;
  output: string;
  truncated: boolean;
  exitCode: number | null;
  startedAt: number;
  durationMs: number | null;
  running: boolean;
  cwd: string | null;
  skipped?: string[];
  interactive?: Interactive | null;
  inputs?: string[];
  interrupted?: boolean;
  log?: string;
}

export interface Param {
  name: string;
  value: string;
}

export interface DetailStep {
  kind: "native" | "command" | "ai";
  title: string;
  operation: string;
  program: string;
  args: string[];
  cwd: string;
  params: Param[];
  exitCode: number | null;
  output: string;
  error: string | null;
  durationMs: number | null;
}

export interface Attempt {
  provider: ProviderId;
  model: string;
  at: number;
  ok: boolean;
  message: string | null;
}

export interface ReadStep {
  label: string;
  allowed: boolean;
  observation: string;
}

export type ReadTool =
  | { type: "view"; path: string }
  | { type: "list"; dir: string; pattern: string }
  | { type: "findDirs"; name: string };

export interface ReadRequest {
  tool: ReadTool;
  label: string;
}

export interface Clarification {
  question: string;
  answer: string;
}

export interface Progress {
  scannedFiles: number;
  scannedDirs: number;
  skipped: number;
  bytes: number;
  current: string;
}

export interface ManagerInfo {
  name: string;
  detectedBy: string;
}

export interface ScriptPreview {
  name: string;
  command: string;
  dir: string;
  manager: ManagerInfo;
  runLine: string;
}

export type ErrorKind =
  | "keyRejected"
  | "modelNoAccess"
  | "quotaExhausted"
  | "rateLimited"
  | "connection"
  | "providerError"
  | "invalidResponse"
  | "notConfigured"
  | "actionFailed";

export interface ActivityError {
  kind: ErrorKind;
  message: string;
  status: number | null;
  provider: ProviderId | null;
  detail: string | null;
}

export interface Proposal {
  name: string;
  args: unknown;
  destination: string;
}

export interface Task {
  plan: string[];
  step: number;
  paused: boolean;
  revision: number;
  changes: string[];
  pending: Proposal | null;
  evidence: string;
  needsCheck: boolean;
  [counter: string]: unknown;
}

export interface Attachment {
  label: string;
  text: string;
}

export interface FileEntry {
  name: string;
  path: string;
  parent: string;
  size: number;
}

export interface SkippedEntry {
  path: string;
  reason: string;
}

export interface LargeFilesResult {
  distribution: [string, number][];
  root: string;
  limit: number;
  hideTechnical: boolean;
  hiddenDirs: number;
  files: FileEntry[];
  scannedFiles: number;
  scannedDirs: number;
  totalBytes: number;
  skipped: SkippedEntry[];
  skippedTotal: number;
  symlinksSkipped: number;
  cancelled: boolean;
  durationMs: number;
}

export interface GitChange {
  path: string;
  origPath: string | null;
  code: string;
  label: string;
}

export interface GitRepoStatus {
  root: string;
  branch: string | null;
  upstream: string | null;
  ahead: number;
  behind: number;
  staged: GitChange[];
  unstaged: GitChange[];
  untracked: GitChange[];
  conflicted: GitChange[];
  clean: boolean;
  // How many changes each list left out at its cap; absent in records saved before.
  stagedOmitted?: number;
  unstagedOmitted?: number;
  untrackedOmitted?: number;
  conflictedOmitted?: number;
}

export type GitResult =
  | { state: "notInstalled"; message: string }
  | { state: "notRepository"; folder: string }
  | ({ state: "repository" } & GitRepoStatus);

export interface ScriptInfo {
  name: string;
  command: string;
}

export interface ScriptsResult {
  found: boolean;
  searchedFrom: string;
  packageJson: string | null;
  dir: string | null;
  projectName: string | null;
  manager: ManagerInfo | null;
  scripts: ScriptInfo[];
}

// What a built-in action produced, tagged by "type" with the record's members beside it.
export type ActivityResult =
  | ({ type: "largeFiles" } & LargeFilesResult)
  | ({ type: "git" } & GitResult)
  | ({ type: "scripts" } & ScriptsResult);

export interface Activity {
  id: string;
  folder: string;
  dir: string;
  origin: Origin;
  prompt: string | null;
  action: Action | null;
  title: string;
  customTitle: string | null;
  status: ActivityStatus;
  createdAt: number;
  startedAt?: number | null;
  finishedAt?: number | null;
  progress: Progress | null;
  result: ActivityResult | null;
  confirmation: ScriptPreview | null;
  message: string | null;
  error: ActivityError | null;
  details: DetailStep[];
  attempts: Attempt[];
  runs: TermRun[];
  session: string | null;
  sessionNumber: number | null;
  clarifications: Clarification[];
  explain: string | null;
  reads: ReadStep[];
  readRequest: ReadRequest | null;
  attachment: Attachment | null;
  autoRun: boolean;
  delicate: boolean;
  // Why the classifier found the command delicate, in a few Spanish words; older cores send none.
  delicateReason?: string | null;
  agent: Task | null;
}

export interface Session {
  id: string;
  folder: string;
  number: number;
  name: string | null;
  shell: string;
  // The shell reports where each command starts and ends (its integration script runs).
  tracked?: boolean;
  cwd: string | null;
  busy: string | null;
  used: number;
}

export interface SavedSession {
  id: string;
  folder: string;
  number: number;
  name: string | null;
  cwd: string | null;
}

export interface FolderMeta {
  alias?: string | null;
  color?: string | null;
  theme?: string;
  dir?: string;
  icon?: string;
}

export interface FolderInfo {
  canonicalPath: string;
  exists: boolean;
  git: boolean;
  branch: string | null;
  kinds: string[];
  changes: number;
  ahead: number;
  behind: number;
}

export interface ModelOption {
  id: string;
  label: string;
  recommended: boolean;
}

export interface ProviderDescriptor {
  id: ProviderId;
  name: string;
  vendor: string;
  keyHint: string;
  configured: boolean;
  model: string;
  models: ModelOption[];
  baseUrl: string | null;
  effort: Effort;
  effortSupported: boolean;
}

export interface ProviderTestResult {
  ok: boolean;
  model: string;
  latencyMs: number;
  saved: boolean;
  error: Omit<ActivityError, "provider"> | null;
}

export interface SavedCommand {
  id: string;
  title: string;
  command: string;
  icon: string;
  createdAt: number;
  folders: string[];
  confirm: boolean;
}

export interface SavedCommandInput {
  id: string | null;
  title: string;
  command: string;
  icon: string;
  folders: string[];
  confirm: boolean;
}

export interface TrustedScript {
  folder: string;
  name: string;
}

export interface AutostartCommand {
  folder: string;
  command: string;
}

export interface SessionLook {
  theme?: string;
  monoFont?: string;
  fontSize?: number;
}

export interface Options {
  commands: number;
  reads: number;
  questions: number;
  memory: boolean;
  guides: boolean;
  web: boolean;
  searchUrl: string;
  mcpUrl: string;
}

export interface CatalogEntry {
  id: string;
  title: string;
  description: string;
}

export interface ShellOption {
  id: string;
  name: string;
}

export interface AppStateSnapshot {
  onboardingDone: boolean;
  activeProvider: ProviderId | null;
  folder: string | null;
  folders: string[];
  providers: ProviderDescriptor[];
  platform: Platform;
  shell: string;
  catalog: CatalogEntry[];
  activities: Activity[];
  sessions: Session[];
  savedTerminals: SavedSession[];
  commands: SavedCommand[];
  folderMeta: Record<string, FolderMeta>;
  trustedScripts: TrustedScript[];
  shareCommandNames: boolean;
  shareProjectContext: boolean;
  aiReadAccess: AiReadAccess;
  agent?: Options;
  aiAutonomy: AiAutonomy;
  autostart: AutostartCommand[];
  favorites: string[];
  recentDirs: string[];
  shellChoice: string | null;
  shells: ShellOption[];
  sessionLook: SessionLook;
  restoreTerminals: boolean;
}

export type EngineEvent =
  | { kind: "snapshot"; activity: Activity }
  // `cut`: the core left out output before `text`, which then replaces what the page holds.
  | { kind: "output"; id: string; run: number; text: string; pending: string; cut?: boolean }
  | { kind: "removed"; id: string }
  | { kind: "session"; session: Session }
  | { kind: "sessionClosed"; id: string };

// Results of page commands that are more than one record.
export interface FolderSwitch {
  folder: string;
  folders: string[];
}

export interface WorkspaceResult extends FolderSwitch {
  folderMeta: Record<string, FolderMeta>;
}

export interface DirEntry {
  name: string;
  path: string;
  git: boolean;
  kinds: string[];
  hidden: boolean;
}

export interface DirListing {
  path: string;
  parent: string | null;
  entries: DirEntry[];
}

// A run's whole kept output, as `run_output` answers it.
export interface KeptOutput {
  output: string;
  truncated: boolean;
}

export interface OutputMatch {
  id: string;
  run: number;
  line: number;
  text: string;
}

export interface CompletionItem {
  insert: string;
  label: string;
  kind: string;
  detail: string | null;
}

export interface Completion {
  start: number;
  token: string;
  items: CompletionItem[];
  pending: boolean;
}

export type TermMessage = { kind: "data"; data: string } | { kind: "exit"; code: number | null };

export interface TermOpened {
  shell: string;
  attachment: number;
}

export interface GitDiffExcerpts {
  line: number | null;
  before: string | null;
  after: string | null;
  sizes: [number, number];
}

export interface GitDiff {
  text: string;
  binary: boolean;
  truncated: boolean;
  excerpts?: GitDiffExcerpts;
}

export type GitOp =
  | { type: "stage"; paths: string[] }
  | { type: "unstage"; paths: string[] }
  | { type: "commit"; message: string }
  | { type: "pull" }
  | { type: "push" }
  | { type: "publish"; branch: string };

export interface ToolFileEntry {
  name: string;
  directory: boolean;
  size: number;
  link: boolean;
}

export interface ToolFiles {
  path: string;
  parent: string | null;
  entries: ToolFileEntry[];
  omitted: number;
}

export interface ToolDependencies {
  root: string;
  manager: string;
  packages: [string, string, string][];
}

export interface Commit {
  hash: string;
  parents: string[];
  date: string;
  author: string;
  subject: string;
}

export interface ToolProcess {
  pid: number;
  parent: number | null;
  name: string;
  memory: number;
  cpu: string;
  ports: number[];
  started: string | null;
  // Whose it is: the person's own ("self", which they may stop), the system's, or another
  // person's. Absent from a core that does not say.
  owner?: "self" | "system" | "other";
}

export interface HttpReply {
  status: number;
  duration: number;
  truncated: boolean;
  body: string;
  headers: string;
}

export interface InspectRow {
  id: string;
  name: string;
  detail: string;
  value: unknown;
  bytes: number;
  state: string;
}

export interface InspectResult {
  context: string;
  rows: InspectRow[];
  omitted: number;
}

export type Target = { type: "session"; id: string };

export interface AttachRef {
  id: string;
  run: number;
}
