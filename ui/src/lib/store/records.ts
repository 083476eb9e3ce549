// Whole records on demand. The snapshot gives every activity shortened (`brief`): the open
// folder's newest as collapsed cards, the rest as the few fields the sidebar and the search
// read. The records of a folder are asked for once it is shown (or a view of it needs them) and
// kept for the last few folders shown; a folder that falls out goes back to its summaries, so
// the page holds what it shows plus a bounded cache, whatever the history holds. Their runs'
// outputs stay cut to a tail, which `keptOutput` completes.

import { api } from "../api";
import { folderKey } from "../paths";
import { isPlainObject } from "../storage";
import type { Activity, TermRun } from "../types";
import { getState, pageStore, setState, subscribe } from "./state";

// Folders whose records stay whole after they are no longer shown.
export const FOLDER_CACHE = 4;

const briefs = new WeakSet<Activity>();
const tails = new WeakSet<Activity>();

// The record holds only a tail of its runs' outputs (cut runs are marked truncated).
export function holdsTails(activity: Activity): boolean {
  return tails.has(activity);
}

// The record is shortened: a view that shows more than a collapsed card asks for the whole one.
export function isBrief(activity: Activity): boolean {
  return briefs.has(activity);
}

export function markTails(activity: Activity): Activity {
  tails.add(activity);
  return activity;
}

const RUN_DEFAULTS = { output: "", truncated: true, startedAt: 0, exitCode: null, durationMs: null, running: false, cwd: null };

// A shortened record with every member the views index, at its empty value.
export function fromBrief(raw: Record<string, unknown>): Activity {
  const runs = Array.isArray(raw.runs) ? raw.runs.filter(isPlainObject) : [];
  const a = {
    dir: "",
    origin: { kind: "quick" },
    prompt: null,
    action: null,
    customTitle: null,
    startedAt: null,
    finishedAt: null,
    progress: null,
    result: null,
    confirmation: null,
    message: null,
    error: null,
    details: [],
    attempts: [],
    session: null,
    sessionNumber: null,
    clarifications: [],
    explain: null,
    reads: [],
    readRequest: null,
    attachment: null,
    autoRun: false,
    delicate: false,
    agent: null,
    ...raw,
    runs: runs.map((r) => ({ ...RUN_DEFAULTS, ...r })),
  } as unknown as Activity;
  briefs.add(a);
  tails.add(a);
  return a;
}

function stillOpen(a: Activity): boolean {
  return ["interpreting", "running", "awaitingConfirmation", "needsClarification"].includes(a.status) || !!a.readRequest;
}

// What the snapshot would have carried of a record no view shows any longer.
export function toBrief(a: Activity): Activity {
  const run = (r: TermRun) => ({ command: r.command, startedAt: r.startedAt, exitCode: r.exitCode, running: r.running, interrupted: r.interrupted });
  return fromBrief({
    id: a.id,
    folder: a.folder,
    prompt: a.prompt,
    title: a.title,
    customTitle: a.customTitle,
    status: a.status,
    createdAt: a.createdAt,
    session: a.session,
    readRequest: a.readRequest,
    runs: a.runs.map(run),
  });
}

// Folder keys whose records were asked for, the most recently shown last.
let loaded: string[] = [];
const asking = new Map<string, Promise<void>>();
let shownKey = "";

function hasBrief(key: string): boolean {
  const s = getState();
  return s.order.some((id) => {
    const a = s.activities[id];
    return !!a && briefs.has(a) && folderKey(a.folder) === key;
  });
}

function shownFolders(): string[] {
  const s = getState();
  const out = s.panes.length ? [...s.panes] : [];
  if (s.folder && !out.includes(s.folder)) out.push(s.folder);
  return out;
}

function touch(key: string): void {
  loaded = [...loaded.filter((k) => k !== key), key];
}

// Folders past the cache that no pane shows go back to their summaries; a record still under
// way stays whole (its events keep coming).
function evict(): void {
  const shown = new Set(shownFolders().map((f) => folderKey(f)));
  const kept = loaded.filter((k) => !shown.has(k));
  const drop = new Set(kept.slice(0, Math.max(0, kept.length - FOLDER_CACHE)));
  if (drop.size === 0) return;
  loaded = loaded.filter((k) => !drop.has(k));
  const s = getState();
  let activities: Record<string, Activity> | null = null;
  for (const id of s.order) {
    const a = s.activities[id];
    if (!a || briefs.has(a) || stillOpen(a) || !drop.has(folderKey(a.folder))) continue;
    activities ??= { ...s.activities };
    activities[id] = toBrief(a);
  }
  if (activities) setState({ activities });
}

function merge(list: unknown): void {
  if (!Array.isArray(list)) return;
  const s = getState();
  let activities: Record<string, Activity> | null = null;
  for (const raw of list) {
    if (!isPlainObject(raw) || typeof raw.id !== "string" || !Array.isArray(raw.runs)) continue;
    const current = s.activities[raw.id];
    // Only shortened records are replaced: one an event brought is as new as the answer, and
    // an id the page no longer holds was removed meanwhile.
    if (!current || !briefs.has(current)) continue;
    activities ??= { ...s.activities };
    activities[raw.id] = markTails(raw as unknown as Activity);
  }
  if (activities) setState({ activities });
}

// Makes the folder's records whole; a failure leaves the summaries (a later showing asks again).
export function loadFolderRecords(folder: string): Promise<void> {
  const key = folderKey(folder);
  touch(key);
  const pending = asking.get(key);
  if (pending) return pending;
  if (!hasBrief(key)) {
    evict();
    return Promise.resolve();
  }
  const asked = api
    .folderActivities(folder)
    .then(merge, () => {})
    .finally(() => {
      asking.delete(key);
      evict();
    });
  asking.set(key, asked);
  return asked;
}

// Makes one record whole, for a view of a folder that is not shown.
export function loadActivityRecord(id: string): Promise<Activity | undefined> {
  const a = getState().activities[id];
  if (!a || !briefs.has(a)) return Promise.resolve(a);
  return api.getActivity(id).then(
    (raw) => {
      merge([raw]);
      return getState().activities[id];
    },
    () => getState().activities[id],
  );
}

// Settles once every folder asked for so far has been answered.
export async function recordsIdle(): Promise<void> {
  while (asking.size) await Promise.all([...asking.values()]);
}

function onChange(): void {
  const s = pageStore.state;
  if (!s.ready) return;
  const folders = shownFolders();
  const key = folders.join("\n");
  if (key === shownKey) return;
  shownKey = key;
  for (const f of folders) void loadFolderRecords(f);
}

let watching = false;

// A new snapshot starts the cache over; from then on every folder a pane shows is made whole.
export function watchShownFolders(): void {
  loaded = [];
  asking.clear();
  shownKey = "";
  if (!watching) {
    watching = true;
    subscribe(onChange);
  }
  onChange();
}
