// Interface and terminal fonts. The terminal must never measure its cells with a face that is
// still loading, hence the explicit loads and readiness checks.
import { readUiFont, STORAGE_KEYS, writeText } from "../lib/storage";

export interface UiFont {
  id: "system" | "rounded" | "serif" | "mono";
  name: string;
  stack: string | null;
  requires: readonly string[];
}

export const UI_FONTS: readonly UiFont[] = Object.freeze([
  { id: "system", name: "Sistema", stack: null, requires: [] },
  {
    id: "rounded",
    name: "Redondeada",
    stack: 'ui-rounded, "SF Pro Rounded", "Nunito", "Varela Round", "Arial Rounded MT Bold", system-ui, sans-serif',
    requires: ["SF Pro Rounded", "Nunito", "Varela Round", "Arial Rounded MT Bold"],
  },
  { id: "serif", name: "Serif", stack: 'ui-serif, "New York", "Iowan Old Style", Charter, Georgia, Cambria, serif', requires: [] },
  { id: "mono", name: "Monoespaciada", stack: "var(--mono)", requires: [] },
]);

export const PAGE_MONO_FONTS: readonly string[] = Object.freeze([
  "Cascadia Mono",
  "JetBrains Mono",
  "Fira Code",
  "Source Code Pro",
  "IBM Plex Mono",
  "Hack",
  "Ubuntu Mono",
  "DejaVu Mono",
]);
export const SYSTEM_MONO_FONTS: readonly string[] = Object.freeze(["Consolas", "Menlo", "SF Mono", "Courier New"]);
export const DEFAULT_MONO = "Cascadia Mono";
export const MONO_FALLBACK = '"Cascadia Mono", "SF Mono", Menlo, Consolas, "Liberation Mono", monospace';
export const MONO_SIZES: readonly number[] = Object.freeze([12, 13, 14, 15, 16]);
export const DEFAULT_MONO_SIZE = 13;

// A font name is put inside CSS quotes; one that could close them or smuggle another rule is not
// a font this page offers, and reads as no choice.
export function safeFontName(name: unknown): string | null {
  return typeof name === "string" && /^[\p{L}\p{N} ._-]{1,64}$/u.test(name) && name.trim() !== "" ? name : null;
}

export function monoStack(look: { monoFont?: string | null } | null | undefined): string {
  const name = safeFontName(look?.monoFont);
  return name ? `"${name}", ${MONO_FALLBACK}` : MONO_FALLBACK;
}

const PROBE = "mmmmmmmmmmlli10WQ@#";

export function fontInstalled(name: string): boolean {
  const safe = safeFontName(name);
  if (!safe) return false;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = document.createElement("canvas").getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx || typeof ctx.measureText !== "function") return false;
  for (const generic of ["monospace", "serif", "sans-serif"]) {
    ctx.font = `32px ${generic}`;
    const plain = ctx.measureText(PROBE).width;
    ctx.font = `32px "${safe}", ${generic}`;
    if (ctx.measureText(PROBE).width !== plain) return true;
  }
  return false;
}

function fontSet(): FontFaceSet | undefined {
  try {
    return typeof document !== "undefined" ? document.fonts : undefined;
  } catch {
    return undefined;
  }
}

export function loadMonoFont(name: string = DEFAULT_MONO): Promise<void> {
  const fonts = fontSet();
  const safe = safeFontName(name);
  if (!fonts || typeof fonts.load !== "function" || !safe) return Promise.resolve();
  // A failed face counts as loaded: the later fonts of the stack take over.
  return Promise.all([fonts.load(`400 13px "${safe}"`), fonts.load(`700 13px "${safe}"`)]).then(
    () => undefined,
    () => undefined,
  );
}

export function monoFontReady(look: { monoFont?: string | null } | null | undefined): boolean {
  const fonts = fontSet();
  if (!fonts || typeof fonts.check !== "function") return true;
  const safe = safeFontName(look?.monoFont) ?? DEFAULT_MONO;
  try {
    return fonts.check(`13px "${safe}"`);
  } catch {
    return true;
  }
}

export const PRELOAD_LIMIT_MS = 1500;

// Start-up waits for the default terminal face, but a slow or missing one never holds the page.
export function preloadDefaultMono(limitMs: number = PRELOAD_LIMIT_MS): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, limitMs)));
  return Promise.race([loadMonoFont(DEFAULT_MONO), limit]).finally(() => clearTimeout(timer));
}

export function uiFontPreference(): UiFont["id"] {
  return readUiFont();
}

export function availableUiFonts(installed: (name: string) => boolean = fontInstalled): UiFont[] {
  const current = uiFontPreference();
  return UI_FONTS.filter((f) => f.requires.length === 0 || f.id === current || f.requires.some((n) => installed(n)));
}

export function applyUiFont(id: string = uiFontPreference()): void {
  const choice = UI_FONTS.find((f) => f.id === id);
  const root = document.documentElement.style;
  if (!choice || choice.stack === null) root.removeProperty("--font");
  else root.setProperty("--font", choice.stack);
}

export function setUiFont(id: UiFont["id"]): void {
  writeText(STORAGE_KEYS.uiFont, id);
  applyUiFont(id);
}
