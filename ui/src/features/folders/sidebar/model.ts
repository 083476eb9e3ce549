// What the sidebar derives from the store: badges, default names, the editor's rules, and the
// fixed tables of session colours and icons.
import { baseName, sameFolder } from "../../../lib/paths";
import { folderMetaOf, folderTerminals, isWorkspace } from "../../../lib/selectors";
import type { PageState } from "../../../lib/store";
import type { Activity, FolderMeta, SavedSession } from "../../../lib/types";
import { normalizeThemeId } from "../../../theme";
import { printable } from "../../../lib/printable";
import { runFailedIn, runStopped } from "../../../lib/runs";

export const COLORS: readonly (readonly [string, string])[] = [
  ["blue", "Azul"],
  ["purple", "Morado"],
  ["pink", "Rosa"],
  ["red", "Rojo"],
  ["orange", "Naranja"],
  ["yellow", "Amarillo"],
  ["green", "Verde"],
  ["teal", "Turquesa"],
];

// A stored colour only ever selects one of the fixed classes.
export function colorClass(prefix: "c" | "bg", color: string | null | undefined): string {
  return color && COLORS.some(([id]) => id === color) ? `folder-${prefix}-${color}` : "";
}

type Row = [id: string, label: string, path: string];
const row = (s: string): Row[] =>
  s.split("|").map((x) => {
    const [id, label, path] = x.split(":");
    return [id, label, path];
  });

export const ICON_GROUPS: readonly (readonly [string, readonly Row[]])[] = [
  [
    "Desarrollo",
    row(
      "terminal:Terminal:=terminal|" +
        "frontend:Frontend:M3 5h18v14H3z M3 9h18 M9 9v10|" +
        "backend:Backend:=server|" +
        "api:API:M8 4c-3 0-2 7-4 8 2 1 1 8 4 8 M16 4c3 0 2 7 4 8-2 1-1 8-4 8|" +
        "code:Código:M8 7l-5 5 5 5 M16 7l5 5-5 5 M14 4l-4 16|" +
        "database:Base de datos:=database|" +
        "mobile:Móvil:M7 2h10v20H7z M11 18h2|" +
        "web:Web:M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z M3 12h18 M12 3c3 3 3 15 0 18 M12 3c-3 3-3 15 0 18|" +
        "cloud:Nube:M7 18a4 4 0 0 1 0-8 5 5 0 0 1 9.6-1.5A4.5 4.5 0 0 1 17 18z|" +
        "container:Contenedores:=package|" +
        "infra:Infraestructura:M9 3h6v5H9z M3 16h6v5H3z M15 16h6v5h-6z M12 8v4 M6 16v-4h12v4|" +
        "git:Git:=branch|" +
        "tests:Tests:M4 6l2 2 3-3 M4 13l2 2 3-3 M12 7h8 M12 14h8 M4 20h16|" +
        "bug:Depuración:=bug|" +
        "deploy:Despliegue:=rocket|" +
        "ai:IA:=sparkles|" +
        "data:Datos:M4 20h16 M7 16v-5 M12 16V6 M17 16V9|" +
        "hardware:Hardware:M7 7h10v10H7z M10 3v4 M14 3v4 M10 17v4 M14 17v4 M3 10h4 M3 14h4 M17 10h4 M17 14h4|" +
        "security:Seguridad:M12 3l8 3v6c0 5-4 8-8 9-4-1-8-4-8-9V6z M9 12l2 2 4-4|" +
        "games:Juegos:M6 8h12a4 4 0 0 1 0 8H6a4 4 0 0 1 0-8z M8 10v4 M6 12h4 M15 12h.01 M17 11h.01|" +
        "tools:Herramientas:M15 4a5 5 0 0 0-4 7l-7 7 2 2 7-7a5 5 0 0 0 7-4l-3 1-2-2z|" +
        "docs:Documentación:M6 3h8l4 4v14H6z M14 3v4h4 M9 12h6 M9 16h6",
    ),
  ],
  [
    "Otros",
    row(
      "design:Diseño:M12 3a9 9 0 0 0 0 18c1 0 2-1 1-2s0-3 2-3h3a3 3 0 0 0 3-3c0-5-4-10-9-10z M7.5 11h.01 M10 7h.01 M15 7h.01|" +
        "work:Trabajo:M3 8h18v12H3z M9 8V5h6v3 M3 13h18|" +
        "home:Casa:M3 11l9-7 9 7 M5 9.5V20h14V9.5 M10 20v-6h4v6|" +
        "study:Estudios:M2 9l10-5 10 5-10 5z M6 11v5c3 3 9 3 12 0v-5|" +
        "folder:Carpeta:=folder|" +
        "shop:Tienda:M5 8h14l-1 13H6z M9 8a3 3 0 0 1 6 0|" +
        "music:Música:M9 18V5l11-2v13 M9 18a3 3 0 1 1 0-.01 M20 16a3 3 0 1 1 0-.01|" +
        "photo:Fotos:M3 7h4l2-3h6l2 3h4v13H3z M12 10a3.5 3.5 0 1 1 0 7 3.5 3.5 0 0 1 0-7z|" +
        "heart:Personal:M12 20s-8-5-8-11a4.5 4.5 0 0 1 8-2.5A4.5 4.5 0 0 1 20 9c0 6-8 11-8 11z|" +
        "star:Favorita:M12 3l2.8 5.8 6.2.9-4.5 4.4 1 6.2-5.5-3-5.5 3 1-6.2L3 9.7l6.2-.9z|" +
        "coffee:Café:M4 8h13v6a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5z M17 10h2a2 2 0 0 1 0 4h-2 M8 3v2 M12 3v2|" +
        "nature:Naturaleza:M5 19c0-9 6-14 15-14 0 9-5 15-14 15z M5 19l8-8|" +
        "bolt:Rápido:M13 2L4 14h7l-1 8 9-12h-7z",
    ),
  ],
];

const ICONS = new Map(ICON_GROUPS.flatMap(([, rows]) => rows.map((r) => [r[0], r] as const)));

// An unknown or absent id draws the first icon. A drawing written "=name" is the page icon of
// that name.
export function sessionIcon(id: string | null | undefined): Row {
  return (id && ICONS.get(id)) || ICON_GROUPS[0][1][0];
}

// Names come from the user and from folder names on disk: shown by the same rule as every other
// outside name, so a name can neither hide part of itself nor turn the text around it.
export function shownName(text: string): string {
  return printable(text);
}

// Where a session's terminals start: a workspace's chosen folder, or a plain folder itself.
export function startFolder(state: PageState, folder: string): string | null {
  return folderMetaOf(state, folder).dir || (isWorkspace(folder) ? null : folder);
}

export function defaultName(folder: string, dir: string | null | undefined): string {
  if (isWorkspace(folder)) return dir ? baseName(dir) : "Sesión";
  return baseName(folder);
}

// Per activities record: which terminals' last run failed, and which sessions wait on the person.
// Output events leave the record alone, so a stream of them costs one lookup per row.
interface Derived {
  failed: Map<string, boolean>;
  stopped: Map<string, boolean>;
  waiting: Activity[];
}
const derivedCache = new WeakMap<Record<string, Activity>, Derived>();

function derived(state: PageState): Derived {
  let d = derivedCache.get(state.activities);
  if (d) return d;
  d = { failed: new Map(), stopped: new Map(), waiting: [] };
  for (let i = state.order.length - 1; i >= 0; i--) {
    const a = state.activities[state.order[i]];
    if (!a) continue;
    if (a.status === "awaitingConfirmation" || a.readRequest) d.waiting.push(a);
    const runs = Array.isArray(a.runs) ? a.runs : [];
    if (!a.session || runs.length === 0 || d.failed.has(a.session)) continue;
    d.failed.set(a.session, runFailedIn(a, runs.length - 1));
    d.stopped.set(a.session, runStopped(a, runs.length - 1));
  }
  derivedCache.set(state.activities, d);
  return d;
}

export function lastRunFailed(state: PageState, terminal: string): boolean {
  return derived(state).failed.get(terminal) ?? false;
}

// Whether a terminal's last run was stopped by the person.
export function lastRunStopped(state: PageState, terminal: string): boolean {
  return derived(state).stopped.get(terminal) ?? false;
}

export function isWaiting(state: PageState, folder: string): boolean {
  return derived(state).waiting.some((a) => sameFolder(a.folder, folder));
}

export function busyCount(state: PageState, folder: string): number {
  return terminalsOf(state, folder).filter((t) => t.busy).length;
}

// Idle terminals whose last run failed; shown only while the session is folded.
export function failedCount(state: PageState, folder: string): number {
  return terminalsOf(state, folder).filter((t) => !t.busy && lastRunFailed(state, t.id)).length;
}

export function hasTerminals(state: PageState, folder: string): boolean {
  return (
    terminalsOf(state, folder).length > 0 ||
    (state.sleeping[folder] ?? []).length > 0 ||
    (state.unopened[folder] ?? []).some((t) => !(t.id in state.sessions))
  );
}

export interface Draft {
  alias: string;
  color: string | null;
  icon: string | null;
  theme: string | null;
  dir: string | null;
}

export function draftOf(folder: string, meta: FolderMeta): Draft {
  const theme = meta.theme === "app" ? "app" : normalizeThemeId(meta.theme);
  const dir = meta.dir || null;
  return {
    alias: meta.alias?.trim() || defaultName(folder, dir),
    color: meta.color ?? null,
    icon: meta.icon ?? null,
    theme,
    dir,
  };
}

// The theme picked in the grid: the one already in force by default is stored as none.
export function pickTheme(id: string, general: string | null | undefined): string | null {
  return id === (normalizeThemeId(general) ?? "app") ? null : id;
}

// What Guardar sends: the default name and the default icon are stored as nothing.
export function metaToSave(folder: string, d: Draft, initialDefault: string): FolderMeta {
  const alias = d.alias.trim();
  const plain = alias === "" || alias === defaultName(folder, d.dir) || alias === initialDefault;
  const meta: FolderMeta = { alias: plain ? null : alias, color: d.color };
  if (d.theme) meta.theme = d.theme;
  if (d.dir) meta.dir = d.dir;
  if (d.icon && d.icon !== "terminal") meta.icon = d.icon;
  return meta;
}

// Kept by identity per sessions record, so a row that selects its terminals renders again only
// when they changed.
export function terminalsOf(state: PageState, folder: string): ReturnType<typeof folderTerminals> {
  return folderTerminals(state, folder);
}

const NO_SAVED: SavedSession[] = [];
const savedCache = new WeakMap<SavedSession[], { sessions: PageState["sessions"]; list: SavedSession[] }>();

// Saved terminals known at start-up that are not open (yet), kept by identity while unchanged.
export function savedOf(state: PageState, folder: string): SavedSession[] {
  const all = state.unopened[folder];
  if (!all || all.length === 0) return NO_SAVED;
  const hit = savedCache.get(all);
  if (hit && hit.sessions === state.sessions) return hit.list;
  const list = all.filter((t) => !(t.id in state.sessions));
  const out = hit && hit.list.length === list.length && hit.list.every((x, i) => x === list[i]) ? hit.list : list;
  savedCache.set(all, { sessions: state.sessions, list: out });
  return out;
}
