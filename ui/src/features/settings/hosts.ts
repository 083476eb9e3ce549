// The views of other features the settings show (the session theme grid and its preview): the
// layout hands them in, so the settings know their props and nothing else of them.

import type { ComponentType } from "preact";
import type { CursorStyle } from "../../lib/storage";
import type { ResolvedLook } from "../../theme";

export interface SettingsHosts {
  ThemeGrid?: ComponentType<{ value: string | null | undefined; onChange: (id: string) => void }>;
  ThemePreview?: ComponentType<{
    look: ResolvedLook;
    name: string;
    dir: string | null;
    branch?: string | null;
    cursor?: { style: CursorStyle; blink: boolean };
  }>;
}

export const NO_SETTINGS_HOSTS: SettingsHosts = {};
