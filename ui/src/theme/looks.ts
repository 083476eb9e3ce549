// Session looks: a folder's theme over the general one, turned into inline custom properties and a
// terminal palette. Every value set inline comes from the theme tables or from a font name the
// look names (quoted), never raw text pasted into a style rule.
import { DARK_TERMINAL, LEGACY_THEME_IDS, LIGHT_TERMINAL, SESSION_THEMES, type SessionTheme, type TerminalPalette, ANSI_NAMES } from "./palettes";
import { monoStack } from "./fonts";

export interface SessionLook {
  theme?: string | null;
  monoFont?: string | null;
  fontSize?: number | null;
}

export interface FolderLookMeta {
  color?: string | null;
  theme?: string | null;
}

export interface ResolvedLook {
  color: string | null;
  theme: string | null;
  monoFont: string | null;
  fontSize: number | null;
}

export type AppMode = "dark" | "light";

const own = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

export function normalizeThemeId(id: unknown): string | null {
  if (typeof id !== "string" || id === "") return null;
  const current = own(LEGACY_THEME_IDS, id) ? LEGACY_THEME_IDS[id] : id;
  return own(SESSION_THEMES, current) ? current : null;
}

export function themeOf(id: unknown): SessionTheme | undefined {
  const key = normalizeThemeId(id);
  return key === null ? undefined : SESSION_THEMES[key];
}

export function resolveLook(meta: FolderLookMeta | null | undefined, general: SessionLook | null | undefined): ResolvedLook {
  const m = meta ?? {};
  const g = general ?? {};
  const theme = m.theme === "app" ? null : (normalizeThemeId(m.theme) ?? normalizeThemeId(g.theme));
  return {
    color: typeof m.color === "string" ? m.color : null,
    theme,
    monoFont: typeof g.monoFont === "string" && g.monoFont !== "" ? g.monoFont : null,
    fontSize: typeof g.fontSize === "number" && Number.isFinite(g.fontSize) ? g.fontSize : null,
  };
}

export function withAlpha(colour: string, a: number): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (!m) return colour;
  const [r, g, b] = [m[1], m[2], m[3]].map((h) => parseInt(h, 16));
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

export function lookStyle(look: ResolvedLook): Record<string, string> {
  const out: Record<string, string> = {};
  const t = themeOf(look.theme);
  if (t) {
    const d = t.dark;
    const at = (a: number) => withAlpha(t.label, a);
    Object.assign(out, {
      "--bg": t.bg,
      "--bg-2": t.bg,
      "--psurface": t.surface,
      "--cell": t.surface,
      "--sheet-bg": t.surface,
      "--popover": t.surface,
      "--card-group": d ? t.code : t.bg,
      "--code-bg": t.code,
      "--toolbar": withAlpha(t.bg, 0.92),
      "--thumb": d ? at(0.24) : "#fff",
      "--label": t.label,
      "--label-2": at(0.62),
      "--label-3": at(0.32),
      "--red": d ? "#ff453a" : "#ff3b30",
      "--red-text": d ? "#ff453a" : "#d70015",
      "--green-text": d ? "#30d158" : "#1d7f36",
      "--orange-text": d ? "#ff9f0a" : "#b85d00",
      "--yellow-text": d ? "#ffd60a" : "#9a6b00",
      "--sep": at(d ? 0.2 : 0.22),
      "--sep-soft": at(0.12),
      "--fill": at(d ? 0.2 : 0.14),
      "--fill-3": at(d ? 0.13 : 0.09),
      "--fill-4": at(d ? 0.09 : 0.06),
      "--sidebar-sel": at(0.14),
      "--shadow-pop": d
        ? "0 0 0 0.5px rgba(255, 255, 255, 0.14), 0 14px 44px rgba(0, 0, 0, 0.6)"
        : "0 0 0 0.5px rgba(0, 0, 0, 0.1), 0 10px 38px rgba(0, 0, 0, 0.16)",
      "color-scheme": d ? "dark" : "light",
    });
  }
  if (look.monoFont) out["--mono"] = monoStack(look);
  if (look.fontSize != null && look.fontSize !== 13) out["--mono-size"] = `${look.fontSize}px`;
  return out;
}

export function terminalTheme(look: ResolvedLook, mode: AppMode): TerminalPalette {
  const t = themeOf(look.theme);
  if (!t) return mode === "dark" ? DARK_TERMINAL : LIGHT_TERMINAL;
  const out: TerminalPalette = { ...(t.dark ? DARK_TERMINAL : LIGHT_TERMINAL) };
  out.background = t.code;
  out.cursorAccent = t.code;
  out.foreground = t.foreground;
  out.cursor = t.cursor;
  out.selectionBackground = t.selection;
  ANSI_NAMES.forEach((name, i) => (out[name] = t.ansi[i]));
  return out;
}
