// Filling the store from the app-state snapshot: every list and map the views index is checked
// for shape, and missing settings take their defaults.

import { setPathPlatform } from "../paths";
import { isPlainObject } from "../storage";
import type {
  Activity,
  AppStateSnapshot,
  AutostartCommand,
  CatalogEntry,
  FolderMeta,
  Options,
  ProviderDescriptor,
  ProviderId,
  SavedCommand,
  SavedSession,
  Session,
  SessionLook,
  ShellOption,
  TrustedScript,
} from "../types";
import { restoredSplit } from "./panes";
import { fromBrief, markTails, watchShownFolders, holdsTails } from "./records";
import { pageStore, setState, type PageState } from "./state";

function list<T>(v: unknown, keep: (x: unknown) => boolean = isPlainObject): T[] {
  return Array.isArray(v) ? (v.filter(keep) as T[]) : [];
}

function map<T>(v: unknown): Record<string, T> {
  return isPlainObject(v) ? (v as Record<string, T>) : {};
}

export function withId(x: unknown): boolean {
  return isPlainObject(x) && typeof x.id === "string" && x.id !== "";
}

function isString(x: unknown): boolean {
  return typeof x === "string";
}

function pick<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(v as T) ? (v as T) : fallback;
}

function bool(v: unknown, fallback: boolean): boolean {
  return typeof v === "boolean" ? v : fallback;
}

function text(v: unknown): string | null {
  return typeof v === "string" ? v : null;
}

// Only activities with an id and a run list are kept: every view indexes both.
export function isActivity(x: unknown): boolean {
  return withId(x) && Array.isArray((x as { runs?: unknown }).runs);
}

export function isSession(x: unknown): boolean {
  return withId(x) && typeof (x as { folder?: unknown }).folder === "string";
}

export function firstConfigured(providers: ProviderDescriptor[]): ProviderId | null {
  return providers.find((p) => p.configured)?.id ?? null;
}

// Whether the record came with the snapshot or a folder's records, whose runs carry only the
// tail of each output (cut ones marked truncated). A record that an event or a command
// replaced since carries it whole.
export function cameWithSnapshot(activity: Activity): boolean {
  return holdsTails(activity);
}

export function loadSnapshot(raw: AppStateSnapshot | unknown): void {
  const s = isPlainObject(raw) ? (raw as Record<string, unknown>) : {};
  const activityList = list<Activity>(s.activities, isActivity);
  const activities: Record<string, Activity> = {};
  const order: string[] = [];
  for (const raw of activityList) {
    const a = (raw as unknown as { brief?: unknown }).brief === true ? fromBrief(raw as unknown as Record<string, unknown>) : markTails(raw);
    if (!(a.id in activities)) order.push(a.id);
    activities[a.id] = a;
  }
  const sessions: Record<string, Session> = {};
  for (const x of list<Session>(s.sessions, isSession)) sessions[x.id] = x;
  const unopened: Record<string, SavedSession[]> = {};
  const saved = list<SavedSession>(s.savedTerminals, isSession)
    .slice()
    .sort((a, b) => (Number(a.number) || 0) - (Number(b.number) || 0));
  for (const x of saved) (unopened[x.folder] ??= []).push(x);
  const providers = list<ProviderDescriptor>(s.providers, withId);
  const active = text(s.activeProvider);
  const activeProvider = providers.some((p) => p.id === active && p.configured)
    ? (active as ProviderId)
    : firstConfigured(providers);
  const folder = text(s.folder) || null;
  const folders = Array.isArray(s.folders) ? (s.folders.filter(isString) as string[]) : folder ? [folder] : [];
  const platform = text(s.platform) ?? pageStore.state.platform;
  setPathPlatform(platform);
  const look = isPlainObject(s.sessionLook) ? (s.sessionLook as SessionLook) : {};
  const part: Partial<PageState> = {
    ready: true,
    loadError: null,
    onboardingDone: bool(s.onboardingDone, false),
    platform,
    shell: text(s.shell) ?? "",
    shellChoice: text(s.shellChoice),
    shells: list<ShellOption>(s.shells, withId),
    folder,
    folders,
    providers,
    activeProvider,
    catalog: list<CatalogEntry>(s.catalog),
    agent: isPlainObject(s.agent) ? (s.agent as unknown as Options) : undefined,
    activities,
    order,
    outputs: {},
    sessions,
    unopened,
    commands: list<SavedCommand>(s.commands, withId),
    folderMeta: map<FolderMeta>(s.folderMeta),
    trustedScripts: list<TrustedScript>(s.trustedScripts),
    shareCommandNames: bool(s.shareCommandNames, true),
    shareProjectContext: bool(s.shareProjectContext, true),
    aiReadAccess: pick(s.aiReadAccess, ["ask", "allow", "never"] as const, "allow"),
    aiAutonomy: pick(s.aiAutonomy, ["ask", "delicate", "auto"] as const, "delicate"),
    autostart: list<AutostartCommand>(s.autostart),
    favorites: list<string>(s.favorites, isString),
    recentDirs: list<string>(s.recentDirs, isString),
    sessionLook: look,
    restoreTerminals: bool(s.restoreTerminals, true),
  };
  const split = restoredSplit(folder, folders);
  setState(split ? { ...part, ...split } : part);
  watchShownFolders();
}

export function setLoadError(message: string): void {
  setState({ ready: true, loadError: message });
}
