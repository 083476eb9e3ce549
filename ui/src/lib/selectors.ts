// Pure selectors over the page state. They return records that already exist in the state or
// plain values, so `useStore` compares them by identity without re-rendering on every change.

import { baseName, folderKey, isInside, pathPlatform, sameFolder } from "./paths";
import { sliceModal, type PageState } from "./store";
import type { Action, Activity, FolderInfo, FolderMeta, ProviderDescriptor, SavedCommand, Session, SessionLook } from "./types";

export { folderKey, sameFolder } from "./paths";

const EMPTY_META: FolderMeta = Object.freeze({});

export function relativeLabel(
  sessionFolder: string | null,
  path: string | null,
  canonical?: string | null,
): { label: string; inside: boolean } | null {
  if (!path) return null;
  if (sameFolder(path, sessionFolder) || sameFolder(path, canonical)) return null;
  for (const root of [sessionFolder, canonical]) {
    if (root && isInside(root, path)) {
      const key = folderKey(root);
      // The rest after the root and one separator, in the path's own spelling.
      const trimmed = path.trim();
      return { label: trimmed.slice(key.length + (key.endsWith("/") || key.endsWith("\\") ? 0 : 1)), inside: true };
    }
  }
  return { label: path, inside: false };
}

export function folderMetaOf(state: PageState, folder: string | null): FolderMeta {
  if (!folder) return EMPTY_META;
  const exact = state.folderMeta[folder];
  if (exact) return exact;
  for (const [key, meta] of Object.entries(state.folderMeta)) if (sameFolder(key, folder)) return meta;
  return EMPTY_META;
}

// Part of the look comes from the theme module, which installs its resolver at start-up.
export type LookResolver = (meta: FolderMeta, general: SessionLook) => unknown;

let lookResolver: LookResolver = (meta, general) => ({
  color: meta.color ?? null,
  theme: meta.theme === "app" ? null : (meta.theme ?? general.theme ?? null),
  monoFont: general.monoFont,
  fontSize: general.fontSize,
});
let lookCache = new WeakMap<FolderMeta, unknown>();
let lookGeneral: SessionLook | null = null;

export function setLookResolver(resolver: LookResolver): void {
  lookResolver = resolver;
  lookCache = new WeakMap();
}

export function lookOf<T = unknown>(state: PageState, folder: string | null): T {
  if (lookGeneral !== state.sessionLook) {
    lookGeneral = state.sessionLook;
    lookCache = new WeakMap();
  }
  const meta = folderMetaOf(state, folder);
  let look = lookCache.get(meta);
  if (look === undefined) {
    look = lookResolver(meta, state.sessionLook);
    lookCache.set(meta, look);
  }
  return look as T;
}

export function folderInfoOf(state: PageState, folder: string | null): FolderInfo | undefined {
  if (!folder) return undefined;
  const exact = state.folderInfo[folder];
  if (exact) return exact;
  for (const [key, info] of Object.entries(state.folderInfo)) if (sameFolder(key, folder)) return info;
  return undefined;
}

// The dialogs other features ask for, and those a feature's slice says it shows.
export function isModalOpen(state: PageState): boolean {
  return Boolean(state.workDialog || state.settingsOpen || state.commandEditor || state.paramsFor || state.outputSheet) || sliceModal(state);
}

export function isWorkspace(folder: string | null | undefined): boolean {
  return typeof folder === "string" && folder.startsWith("ws-");
}

export function sessionName(state: PageState, folder: string | null): string {
  if (!folder) return "";
  const meta = folderMetaOf(state, folder);
  const alias = meta.alias?.trim();
  if (alias) return alias;
  if (meta.dir) return baseName(meta.dir);
  if (isWorkspace(folder)) return "Sesión";
  return baseName(folder);
}

export function commandsForFolder(commands: SavedCommand[], folder: string | null): SavedCommand[] {
  const scoped: SavedCommand[] = [];
  const global: SavedCommand[] = [];
  for (const c of commands) {
    const fs = Array.isArray(c.folders) ? c.folders : [];
    if (fs.length === 0) global.push(c);
    else if (folder && fs.some((f) => sameFolder(f, folder) || isInside(f, folder))) scoped.push(c);
  }
  return [...scoped, ...global];
}

const NO_TERMINALS: Session[] = [];
// One array per folder for each sessions record: a view selecting a folder's terminals renders
// again only when they changed, not on every output event that replaces the state.
const termsCache = new WeakMap<PageState["sessions"], Map<string, Session[]>>();

export function folderTerminals(state: PageState, folder: string | null): Session[] {
  if (!folder) return NO_TERMINALS;
  let byFolder = termsCache.get(state.sessions);
  if (!byFolder) termsCache.set(state.sessions, (byFolder = new Map()));
  let list = byFolder.get(folder);
  if (!list) {
    list = Object.values(state.sessions)
      .filter((s) => sameFolder(s.folder, folder))
      .sort((a, b) => a.number - b.number);
    byFolder.set(folder, list);
  }
  return list;
}

function mostUsed(list: Session[]): Session | undefined {
  let best: Session | undefined;
  for (const s of list) if (!best || (s.used ?? 0) > (best.used ?? 0)) best = s;
  return best;
}

export function focusedTerminal(state: PageState, folder: string | null): Session | undefined {
  const terms = folderTerminals(state, folder);
  if (terms.length === 0 || !folder) return undefined;
  const id = state.focusTerm[folder];
  return terms.find((t) => t.id === id) ?? mostUsed(terms);
}

export function runTarget(state: PageState, folder: string | null): Session | undefined {
  const focused = focusedTerminal(state, folder);
  if (!focused) return undefined;
  if (!focused.busy) return focused;
  const twins = folderTerminals(state, folder).filter(
    (t) => t.id !== focused.id && !t.busy && t.shell === focused.shell && sameFolder(t.cwd, focused.cwd),
  );
  return mostUsed(twins);
}

export function terminalName(session: Session | null | undefined): string {
  if (!session) return "";
  return session.name || `Terminal ${session.number}`;
}

export function runTargetLabel(state: PageState): string {
  const target = runTarget(state, state.folder);
  const name = target ? terminalName(target) : "Nueva terminal";
  const cwd = focusedTerminal(state, state.folder)?.cwd;
  return cwd ? `${name} · ${cwd}` : name;
}

export function composerFieldId(pane: number): string {
  return pane === 0 ? "prompt" : `prompt-${pane}`;
}

export function activityTitle(activity: Activity): string {
  return activity.customTitle || activity.title;
}

// One list per folder for each activities record: output events leave the record alone, so the
// many views that select by folder do not walk every activity on each of them.
const idsCache = new WeakMap<PageState["activities"], { order: string[]; byFolder: Map<string, string[]> }>();

export function folderActivityIds(state: PageState, folder: string | null): string[] {
  if (!folder) return [];
  let cached = idsCache.get(state.activities);
  if (!cached || cached.order !== state.order) {
    cached = { order: state.order, byFolder: new Map() };
    idsCache.set(state.activities, cached);
  }
  let ids = cached.byFolder.get(folder);
  if (!ids) {
    ids = state.order.filter((id) => {
      const a = state.activities[id];
      return a && sameFolder(a.folder, folder);
    });
    cached.byFolder.set(folder, ids);
  }
  return ids;
}

const QUICK = new Set(["largeFiles", "gitStatus", "listScripts"]);

export function isQuickResult(activity: Activity): boolean {
  return QUICK.has(activity.action?.type ?? "");
}

// The folder's quick results, in store order. The same array comes back while the list is
// unchanged, so the dock re-renders only when one of its own entries comes or goes.
const quickCache = new Map<string, { from: string[]; ids: string[] }>();

export function quickResultIds(state: PageState, folder: string | null): string[] {
  const all = folderActivityIds(state, folder);
  const key = folder ?? "";
  const last = quickCache.get(key);
  if (last && last.from === all) return last.ids;
  const ids = all.filter((id) => isQuickResult(state.activities[id]));
  const kept = last && last.ids.length === ids.length && last.ids.every((x, i) => x === ids[i]) ? last.ids : ids;
  quickCache.set(key, { from: all, ids: kept });
  return kept;
}

// The quick catalog actions; their labels are the titles of the core's catalog entries.
export const QUICK_ACTIONS: readonly { label: string; action: Action }[] = [
  { label: "Ver archivos grandes", action: { type: "largeFiles", limit: 10, hideTechnical: true } },
  { label: "Revisar cambios de Git", action: { type: "gitStatus" } },
  { label: "Ver scripts del proyecto", action: { type: "listScripts" } },
];

// What a command waiting for confirmation would run, as the strip and the composer show it.
// A tool waiting for approval hides the strip, so no command of it may be confirmed unseen.
export function proposalLine(a: Activity | undefined): string | null {
  if (!a || a.status !== "awaitingConfirmation" || !a.action || a.agent?.pending) return null;
  const action = a.action;
  switch (action.type) {
    case "exec":
      return action.command;
    case "runCommand":
      return action.command ?? action.title ?? "";
    case "runScript":
      return a.confirmation ? `${a.confirmation.manager.name} run ${a.confirmation.name}` : action.name;
    default:
      return null;
  }
}

export function providerName(providers: ProviderDescriptor[], id: string | null | undefined): string {
  return providers.find((p) => p.id === id)?.name ?? id ?? "";
}

export function isStripActivity(activity: Activity): boolean {
  return !isQuickResult(activity) && (activity.origin?.kind === "ai" || activity.status === "awaitingConfirmation");
}

export function isOpenActivity(activity: Activity): boolean {
  const s = activity.status;
  return s === "interpreting" || s === "running" || s === "awaitingConfirmation" || s === "needsClarification";
}

const stripCache = new WeakMap<string[], Map<string, { seen: string | undefined; id: string | null }>>();

export function stripActivity(state: PageState, folder: string | null): string | null {
  if (!folder) return null;
  const ids = folderActivityIds(state, folder);
  let byFolder = stripCache.get(ids);
  if (!byFolder) stripCache.set(ids, (byFolder = new Map()));
  const seen = state.stripSeen[folder];
  const hit = byFolder.get(folder);
  if (hit && hit.seen === seen) return hit.id;
  const id = findStripActivity(state, ids, seen);
  byFolder.set(folder, { seen, id });
  return id;
}

function findStripActivity(state: PageState, ids: string[], seen: string | undefined): string | null {
  let candidate: Activity | undefined;
  for (let i = ids.length - 1; i >= 0; i--) {
    const a = state.activities[ids[i]];
    if (!isStripActivity(a)) continue;
    if (isOpenActivity(a)) return a.id;
    candidate ??= a;
  }
  if (!candidate) return null;
  if (seen === candidate.id) return null;
  if (candidate.status === "cancelled" || candidate.status === "declined") return null;
  return candidate.id;
}

// The 16 icons a saved command may carry, in the order the editor lists them.
export const commandIcons: Record<string, string> = {
  terminal: "Terminal",
  play: "Ejecutar",
  hammer: "Compilar",
  flask: "Probar",
  rocket: "Desplegar",
  broom: "Limpiar",
  package: "Paquetes",
  branch: "Git",
  download: "Descargar",
  upload: "Subir",
  server: "Servidor",
  database: "Base de datos",
  bug: "Depurar",
  refresh: "Actualizar",
  search: "Buscar",
  sparkles: "Magia",
};
export const commandIconIds = Object.keys(commandIcons);

export function commandIconLabel(id: string): string {
  return Object.hasOwn(commandIcons, id) ? commandIcons[id] : "Terminal";
}

export const colorIds = ["blue", "purple", "pink", "red", "orange", "yellow", "green", "teal"] as const;

export function revealLabel(platform: string = pathPlatform()): string {
  if (platform === "macos") return "Mostrar en Finder";
  if (platform === "windows") return "Mostrar en el Explorador";
  return "Mostrar en la carpeta";
}
