// The only way the page calls the core: one method per page command. Argument keys go in the
// order the core documents, so a recorded call reads the same as the command's signature; keys
// that are "only when set" are left out rather than sent as null or false, because the core
// reads their absence as the default. Results and rejections are handed back unchanged.

import { channel, invoke, type ChannelHandle } from "./ipc";
import type {
  Action,
  Activity,
  AiAutonomy,
  AiReadAccess,
  AppStateSnapshot,
  AttachRef,
  AutostartCommand,
  Commit,
  Completion,
  DirListing,
  Effort,
  FolderInfo,
  FolderMeta,
  FolderSwitch,
  GitDiff,
  GitOp,
  HttpReply,
  InspectResult,
  KeptOutput,
  Options,
  OutputMatch,
  Proposal,
  ProviderDescriptor,
  ProviderId,
  ProviderTestResult,
  SavedCommand,
  SavedCommandInput,
  SavedSession,
  Session,
  SessionLook,
  TermMessage,
  TermOpened,
  ToolDependencies,
  ToolFiles,
  ToolProcess,
  TrustedScript,
  WorkspaceResult,
} from "./types";

type Args = Record<string, unknown>;

function call<T>(cmd: string, args: Args = {}): Promise<T> {
  return invoke<T>(cmd, args);
}

export const api = {
  getAppState: () => call<AppStateSnapshot>("get_app_state"),
  openFolder: (folder: string) => call<FolderSwitch>("open_folder", { folder }),
  moveFolder: (folder: string, delta: number) => call<string[]>("move_folder", { folder, delta }),
  relocateFolder: (folder: string, to: string) => call<FolderSwitch>("relocate_folder", { folder, to }),
  openLocalUrl: (url: string) => call<null>("open_local_url", { url }),
  notify: (title: string, body: string) => call<null>("notify", { title, body }),
  setFolderMeta: (folder: string, meta: FolderMeta) =>
    call<Record<string, FolderMeta>>("set_folder_meta", { folder, meta }),
  folderInfo: (folder: string) => call<FolderInfo>("folder_info", { folder }),
  localBranches: (folder: string) => call<string[]>("local_branches", { folder }),
  toolFiles: (path: string) => call<ToolFiles>("tool_files", { path }),
  toolDependencies: (folder: string) => call<ToolDependencies>("tool_dependencies", { folder }),
  toolHistory: (folder: string, limit = 50) => call<Commit[]>("tool_history", { folder, limit }),
  toolShells: () => call<Record<string, string>>("tool_shells"),
  report: <T = unknown>(folder: string, kind: string, input = "") =>
    call<T>("tool_query", { folder, kind, input }),
  http: (method: string, url: string, headers: string, body: string) =>
    call<HttpReply>("tool_http", { method, url, headers, body }),
  toolProcesses: () => call<ToolProcess[]>("tool_processes"),
  inspect: (folder: string, kind: string, other: string | null, scanId: string | null) =>
    call<InspectResult>("tool_inspect", { folder, kind, other, scanId }),
  scanProgress: (id: string, cancel = false) =>
    call<[number, number] | null>("scan_progress", { id, cancel }),
  switchBranch: (id: string, folder: string, branch: string, create?: boolean) =>
    call<null>("switch_branch", { id, folder, branch, ...(create ? { create } : {}) }),
  openSession: (folder: string, cwd?: string | null) =>
    call<Session>("open_session", { folder, ...(cwd ? { cwd } : {}) }),
  closeSession: (id: string) => call<null>("close_session", { id }),
  dismissActivity: (id: string) => call<null>("dismiss_activity", { id }),
  renameActivity: (id: string, title: string) => call<Activity>("rename_activity", { id, title }),
  clearFolder: (folder: string) => call<null>("clear_folder", { folder }),
  setActiveProvider: (provider: ProviderId) => call<null>("set_active_provider", { provider }),
  setProviderModel: (provider: ProviderId, model: string) =>
    call<ProviderDescriptor>("set_provider_model", { provider, model }),
  setProviderEffort: (provider: ProviderId, effort: Effort) =>
    call<ProviderDescriptor>("set_provider_effort", { provider, effort }),
  saveProviderKey: (provider: ProviderId, key: string) =>
    call<ProviderDescriptor>("save_provider_key", { provider, key }),
  setLocalUrl: (url: string) => call<ProviderDescriptor>("set_local_url", { url }),
  deleteProviderKey: (provider: ProviderId) =>
    call<ProviderDescriptor>("delete_provider_key", { provider }),
  agentOptions: (options: Options) => call<null>("agent_options", { options }),
  controlAgent: (id: string, paused: boolean, change = "") =>
    call<Activity>("control_agent", { id, paused, change }),
  approveAgent: (id: string, allow: boolean, proposal: Proposal) =>
    call<Activity>("approve_agent", { id, allow, proposal }),
  probeAgent: (provider: ProviderId, model: string, key: string | null) =>
    call<unknown>("probe_agent", { provider, model, key }),
  testProviderConnection: (provider: ProviderId, model: string, key: string | null) =>
    call<ProviderTestResult>("test_provider_connection", { provider, model, key }),
  // The provider's card, and how many models the provider itself listed (the card adds the built-in ones).
  listProviderModels: (provider: ProviderId, key: string | null) =>
    call<ProviderDescriptor & { listed?: number }>("list_provider_models", { provider, key }),
  openProviderConsole: (provider: ProviderId) => call<null>("open_provider_console", { provider }),
  submitPrompt: (
    folder: string,
    prompt: string,
    provider: ProviderId,
    model: string,
    attach: AttachRef | null = null,
    terminal: string | null = null,
  ) => call<Activity>("submit_prompt", { folder, prompt, provider, model, attach, terminal }),
  // The core takes a target object; the page only ever names a terminal, so the method takes
  // its id and builds the one form the core needs.
  startAction: (
    folder: string,
    action: Action,
    values?: Record<string, string> | null,
    terminal?: string | null,
    expectedCwd?: string | null,
  ) =>
    call<Activity>("start_action", {
      folder,
      action,
      ...(values ? { values } : {}),
      ...(expectedCwd ? { expectedCwd } : {}),
      ...(terminal ? { target: { type: "session", id: terminal } } : {}),
    }),
  createWorkspace: (dir: string | null = null, name: string | null = null) =>
    call<WorkspaceResult>("create_workspace", { dir, name }),
  deleteWorkspace: (folder: string) => call<FolderSwitch>("delete_workspace", { folder }),
  openDir: (dir: string) => call<WorkspaceResult>("open_dir", { dir }),
  renameTerminal: (id: string, name: string) => call<Session>("rename_terminal", { id, name }),
  cdTerminal: (id: string, dir: string) => call<null>("cd_terminal", { id, dir }),
  listDir: (path: string) => call<DirListing>("list_dir", { path }),
  setFavorite: (dir: string, on: boolean) => call<string[]>("set_favorite", { dir, on }),
  retryActivity: (id: string, provider: ProviderId, model: string) =>
    call<Activity>("retry_activity", { id, provider, model }),
  confirmActivity: (id: string, command: string | null = null, trust = false) =>
    call<Activity>("confirm_activity", { id, command, trust }),
  answerClarification: (id: string, answer: string, provider: ProviderId, model: string) =>
    call<Activity>("answer_clarification", { id, answer, provider, model }),
  untrustScript: (folder: string, name: string) =>
    call<TrustedScript[]>("untrust_script", { folder, name }),
  answerRead: (id: string, allow: boolean, always = false) =>
    call<Activity>("answer_read", { id, allow, always }),
  setAiReadAccess: (access: AiReadAccess) => call<null>("set_ai_read_access", { access }),
  setAiAutonomy: (autonomy: AiAutonomy) => call<null>("set_ai_autonomy", { autonomy }),
  rerunActivity: (id: string, action: Action | null) =>
    call<Activity>("rerun_activity", { id, action }),
  explainFailure: (id: string, run: number, provider: ProviderId, model: string) =>
    call<Activity>("explain_failure", { id, run, provider, model }),
  gitOp: (id: string, op: GitOp) => call<Activity>("git_op", { id, op }),
  gitDiff: (id: string, path: string, staged: boolean) =>
    call<GitDiff>("git_diff", { id, path, staged }),
  suggestCommitMessage: (id: string, provider: ProviderId, model: string) =>
    call<string>("suggest_commit_message", { id, provider, model }),
  setShareCommandNames: (share: boolean) => call<null>("set_share_command_names", { share }),
  setShell: (shell: string | null) => call<string>("set_shell", { shell }),
  setSessionLook: (look: SessionLook) => call<SessionLook>("set_session_look", { look }),
  setRestoreTerminals: (restore: boolean) => call<null>("set_restore_terminals", { restore }),
  declineActivity: (id: string) => call<Activity>("decline_activity", { id }),
  cancelActivity: (id: string) => call<null>("cancel_activity", { id }),
  revealPath: (path: string) => call<null>("reveal_path", { path }),
  saveCommand: (command: SavedCommandInput) => call<SavedCommand[]>("save_command", { command }),
  deleteCommand: (id: string) => call<SavedCommand[]>("delete_command", { id }),
  moveCommand: (id: string, delta: number) => call<SavedCommand[]>("move_command", { id, delta }),
  generateCommand: (provider: ProviderId, model: string, description: string, folder: string | null = null) =>
    call<unknown>("generate_command", { provider, model, description, folder }),
  setShareProjectContext: (share: boolean) => call<null>("set_share_project_context", { share }),
  termOpen: (id: string, cols: number, rows: number, onMessage: (message: TermMessage) => void) => {
    const onEvent: ChannelHandle<TermMessage> = channel<TermMessage>(onMessage);
    return call<TermOpened>("term_open", { id, cols, rows, onEvent });
  },
  termWrite: (id: string, data: string) => call<null>("term_write", { id, data }),
  // Every run's saved output, or only a folder's.
  searchOutputs: (query: string, folder?: string) => call<OutputMatch[]>("search_outputs", folder === undefined ? { query } : { query, folder }),
  openOutput: (id: string, run: number) => call<null>("open_output", { id, run }),
  runOutput: (id: string, run: number) => call<KeptOutput>("run_output", { id, run }),
  // The whole records the snapshot carries shortened: a folder's, in store order, or one.
  folderActivities: (folder: string) => call<Activity[]>("folder_activities", { folder }),
  getActivity: (id: string) => call<Activity>("get_activity", { id }),
  restoreSessions: (folder: string) => call<SavedSession[]>("restore_sessions", { folder }),
  resumeTerminal: (folder: string, id: string) => call<Session>("resume_terminal", { folder, id }),
  setAutostart: (folder: string, command: string, on: boolean) =>
    call<AutostartCommand[]>("set_autostart", { folder, command, on }),
  sendToSession: (id: string, text: string, secret = false) =>
    call<null>("send_to_session", { id, text, secret }),
  complete: (folder: string, cwd: string | null, text: string) =>
    call<Completion | null>("complete", { folder, cwd, text }),
  setInteractive: (id: string, on: boolean) => call<null>("set_interactive", { id, on }),
  termResize: (id: string, cols: number, rows: number) => call<null>("term_resize", { id, cols, rows }),
  termDetach: (id: string, attachment: number) => call<null>("term_detach", { id, attachment }),
  termAck: (id: string, attachment: number, parsed: number) => call<null>("term_ack", { id, attachment, parsed }),
};

export type Api = typeof api;

// The text a person sees for a failed call: the core's sentence as it came.
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") {
    return (e as { message: string }).message;
  }
  return "Algo salió mal.";
}
