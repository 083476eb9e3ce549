// The app theme: the boot script (public/theme-boot.js) sets it before the first paint with the
// same rule as `resolveAppTheme`; from then on this module keeps it and the native frame in step.
import { applyUiFont } from "./fonts";
import { readAppTheme, STORAGE_KEYS, writeText } from "../lib/storage";
import type { AppMode } from "./looks";

export type ThemePreference = "light" | "dark" | "system";

const DARK_QUERY = "(prefers-color-scheme: dark)";

// One record per page, so that a second import or a hot reload never subscribes twice.
interface ThemeState {
  listeners: Set<(mode: AppMode) => void>;
  systemSubscribed: boolean;
  keyboardArmed: boolean;
}
const KEY = "__tevaskTheme";
const holder = globalThis as unknown as Record<string, ThemeState | undefined>;
export const themeState: ThemeState = (holder[KEY] ??= {
  listeners: new Set(),
  systemSubscribed: false,
  keyboardArmed: false,
});

export function themePreference(): ThemePreference {
  return readAppTheme();
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function systemPrefersDark(): boolean {
  return !!darkQuery()?.matches;
}

export function resolveAppTheme(pref: ThemePreference): AppMode {
  if (pref === "system") return systemPrefersDark() ? "dark" : "light";
  return pref;
}

export function currentMode(): AppMode {
  return document.documentElement.getAttribute("data-theme") === "dark" ? "dark" : "light";
}

export function applyAppTheme(pref: ThemePreference = themePreference()): void {
  const mode = resolveAppTheme(pref);
  document.documentElement.setAttribute("data-theme", mode);
  for (const listener of [...themeState.listeners]) {
    try {
      listener(mode);
    } catch (e) {
      console.error(e);
    }
  }
  // The frame's theme is cosmetic: the page's colours are already right, so any failure is dropped.
  import("./window")
    .then((w) => w.setFrameTheme(pref === "system" ? null : pref))
    .catch(() => undefined);
}

export function setAppTheme(pref: ThemePreference): void {
  writeText(STORAGE_KEYS.theme, pref);
  applyAppTheme(pref);
}

export function onAppThemeChange(listener: (mode: AppMode) => void): () => void {
  themeState.listeners.add(listener);
  return () => themeState.listeners.delete(listener);
}

export function initAppearance(): void {
  applyAppTheme();
  applyUiFont();
  if (themeState.systemSubscribed) return;
  themeState.systemSubscribed = true;
  const query = darkQuery();
  const onChange = () => {
    if (themePreference() === "system") applyAppTheme("system");
  };
  if (query && typeof query.addEventListener === "function") query.addEventListener("change", onChange);
  else query?.addListener?.(onChange);
}

// Focus rings only for people who move with the keyboard: Tab turns them on, a pointer off.
export function armKeyboardMode(): void {
  if (themeState.keyboardArmed) return;
  themeState.keyboardArmed = true;
  const root = document.documentElement;
  window.addEventListener("keydown", (e) => e.key === "Tab" && root.classList.add("kbd"), true);
  window.addEventListener("pointerdown", () => root.classList.remove("kbd"), true);
}
