// The settings' pages and option tables, and the values their rows show. Pure over the store's
// state, so the rows' texts can be checked without a window.

import type { NotifyAfter } from "../../lib/storage";
import type { PageState } from "../../lib/store";
import type { AiAutonomy, Effort, ErrorKind, Options, ProviderId } from "../../lib/types";
import { DEFAULT_MONO, DEFAULT_MONO_SIZE, normalizeThemeId, THEME_CHOICES } from "../../theme";

export const PROVIDER_IDS: readonly ProviderId[] = ["gemini", "claude", "openai", "grok", "local"];

export type PageId = "ai" | "agent" | "autonomy" | "privacy" | "font" | "cursor" | "look" | "alerts" | "scripts";

export const SETTINGS_PAGES: Readonly<Record<PageId, { title: string; parent: PageId | null }>> = {
  ai: { title: "Inteligencia artificial", parent: null },
  agent: { title: "Agente", parent: "ai" },
  autonomy: { title: "Permisos", parent: "ai" },
  privacy: { title: "Qué puede ver", parent: "ai" },
  font: { title: "Letra", parent: null },
  cursor: { title: "Cursor", parent: null },
  look: { title: "Tema de sesión", parent: null },
  alerts: { title: "Avisos", parent: null },
  scripts: { title: "Scripts de confianza", parent: null },
};

export const AUTONOMY_OPTIONS: readonly { value: AiAutonomy; label: string; explain: string }[] = [
  { value: "ask", label: "Preguntar siempre", explain: "Cada comando espera tu confirmación (Intro)." },
  {
    value: "delicate",
    label: "Solo lo delicado",
    explain:
      "Ejecuta sola lo normal (ir a una carpeta, instalar dependencias, arrancar, compilar…) y pregunta antes de borrar, sobrescribir, forzar, publicar o cambiar el sistema.",
  },
  {
    value: "auto",
    label: "Sin preguntar",
    explain: "Ejecuta todo lo que propone, también lo delicado. Puedes detenerla en cualquier momento.",
  },
];

export const CURSOR_OPTIONS = [
  { value: "block", label: "Bloque" },
  { value: "bar", label: "Barra" },
  { value: "underline", label: "Subrayado" },
] as const;

export function notifyAfterLabel(seconds: number): string {
  return seconds < 60 ? `${seconds} s` : `${Math.round(seconds / 60)} min`;
}

export const NOTIFY_AFTER_OPTIONS: readonly NotifyAfter[] = [10, 60, 300];

export const APP_THEME_OPTIONS = [
  { value: "light", label: "Claro" },
  { value: "dark", label: "Oscuro" },
  { value: "system", label: "Auto" },
] as const;

export const EFFORT_OPTIONS: readonly { value: Effort; label: string; explain: string }[] = [
  { value: "low", label: "Bajo", explain: "Rápido y barato: basta para la mayoría de peticiones" },
  { value: "medium", label: "Medio", explain: "Piensa más antes de proponer" },
  { value: "high", label: "Alto", explain: "El más cuidadoso: tarda y gasta más" },
];

export function effortLabel(value: string): string {
  return EFFORT_OPTIONS.find((o) => o.value === value)?.label ?? value;
}

export const ERROR_KIND_LABELS: Readonly<Record<ErrorKind, string>> = {
  keyRejected: "Clave rechazada",
  modelNoAccess: "Modelo sin acceso",
  quotaExhausted: "Cuota agotada",
  rateLimited: "Límite de peticiones",
  connection: "Problema de conexión",
  providerError: "Error del proveedor",
  invalidResponse: "Respuesta no válida",
  notConfigured: "Falta la clave",
  actionFailed: "Error",
};

export const DEFAULT_AGENT_OPTIONS: Options = Object.freeze({
  commands: 24,
  reads: 24,
  questions: 6,
  memory: true,
  guides: true,
  web: false,
  searchUrl: "",
  mcpUrl: "",
});

// The two select values that stand for no choice.
export const AUTO_SHELL = "auto";
export const DEFAULT_FONT = "default";

export function isProviderId(id: string | null | undefined): id is ProviderId {
  return !!id && (PROVIDER_IDS as readonly string[]).includes(id);
}

function isPageId(id: string): id is PageId {
  return Object.prototype.hasOwnProperty.call(SETTINGS_PAGES, id);
}

// The page a focus shows: a known page or provider id, else the root (null). Scripts without a
// trusted script have nothing to show.
export function resolvePage(focus: string | null, trustedCount: number): PageId | ProviderId | null {
  if (!focus) return null;
  if (isProviderId(focus)) return focus;
  if (!isPageId(focus)) return null;
  if (focus === "scripts" && trustedCount === 0) return null;
  return focus;
}

export function parentOf(page: PageId | ProviderId | null): PageId | null {
  if (page === null) return null;
  if (isProviderId(page)) return "ai";
  return SETTINGS_PAGES[page].parent;
}

export function pageDepth(page: PageId | ProviderId | null): number {
  if (page === null) return 0;
  return parentOf(page) === null ? 1 : 2;
}

export function pageTitle(page: PageId | ProviderId | null, providerName: (id: ProviderId) => string): string {
  if (page === null) return "Ajustes";
  return isProviderId(page) ? providerName(page) : SETTINGS_PAGES[page].title;
}

// The text of the back button: "IA" on a page below the AI page, else the root's name.
export function backLabel(page: PageId | ProviderId | null): string {
  return parentOf(page) === "ai" ? "IA" : "Ajustes";
}

export function providersValue(s: Pick<PageState, "providers">): string {
  const n = s.providers.filter((p) => p.configured).length;
  return n === 0 ? "Sin configurar" : n === 1 ? "1 proveedor" : `${n} proveedores`;
}

export function fontValue(s: Pick<PageState, "sessionLook">): string {
  return `${s.sessionLook.monoFont || DEFAULT_MONO} · ${s.sessionLook.fontSize ?? DEFAULT_MONO_SIZE}`;
}

export function cursorValue(s: Pick<PageState, "cursorStyle">): string {
  return CURSOR_OPTIONS.find((o) => o.value === s.cursorStyle)?.label ?? CURSOR_OPTIONS[0].label;
}

export function lookValue(s: Pick<PageState, "sessionLook">): string {
  const id = normalizeThemeId(s.sessionLook.theme);
  return THEME_CHOICES.find((t) => t.id === id)?.name ?? THEME_CHOICES[0].name;
}

export function alertsValue(notify: boolean, s: Pick<PageState, "notifyAfter">): string {
  return notify ? `Más de ${notifyAfterLabel(s.notifyAfter)}` : "No";
}

export function autonomyValue(s: Pick<PageState, "aiAutonomy">): string {
  return AUTONOMY_OPTIONS.find((o) => o.value === s.aiAutonomy)?.label ?? "";
}

export function privacyValue(s: Pick<PageState, "shareProjectContext" | "shareCommandNames" | "aiReadAccess">): string {
  const on = [s.shareProjectContext, s.shareCommandNames, s.aiReadAccess !== "never"].filter(Boolean).length;
  return on === 3 ? "Todo" : on === 0 ? "Nada" : `${on} de 3`;
}

// The "Tipo" options of the terminal font: the default first, then without repeats the current
// font, the page's own faces other than the default and the installed system faces.
export function monoFontChoices(current: string | null | undefined, pageFonts: readonly string[], systemFonts: readonly string[]): string[] {
  const out: string[] = current ? [current] : [];
  for (const f of [...pageFonts, ...systemFonts]) if (f !== DEFAULT_MONO && !out.includes(f)) out.push(f);
  return out;
}

export function monoSizeChoices(current: number | null | undefined, sizes: readonly number[]): number[] {
  const all = new Set(sizes);
  if (typeof current === "number" && Number.isFinite(current)) all.add(current);
  return [...all].sort((a, b) => a - b);
}

// The general look with one part changed; a part back at its default is left out, so the core
// stores no choice for it.
export function lookWith(
  look: { theme?: string; monoFont?: string; fontSize?: number },
  change: { theme?: string | null; monoFont?: string | null; fontSize?: number | null },
): { theme?: string; monoFont?: string; fontSize?: number } {
  const next = { ...look, ...change } as Record<string, unknown>;
  if (next.theme === "app" || next.theme === null) delete next.theme;
  if (next.monoFont === DEFAULT_FONT || next.monoFont === null) delete next.monoFont;
  if (next.fontSize === DEFAULT_MONO_SIZE || next.fontSize === null) delete next.fontSize;
  return next as { theme?: string; monoFont?: string; fontSize?: number };
}
