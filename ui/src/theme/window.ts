// Loaded on demand, so the frame's theme call stays out of the first script the page runs.
import { setWindowTheme } from "../lib/ipc";

export function setFrameTheme(theme: "light" | "dark" | null): Promise<unknown> {
  return setWindowTheme(theme);
}
