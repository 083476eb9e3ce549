// Providers and settings: each change goes to the core at once; optimistic ones are put back on
// failure only when nothing newer replaced them.

import { fail } from "../../lib/actions";
import { api } from "../../lib/api";
import { STORAGE_KEYS, writeText, type CursorStyle, type NotifyAfter } from "../../lib/storage";
import { getState, setState, type PageState } from "../../lib/store";
import type { AiAutonomy, AiReadAccess, ProviderId, SessionLook } from "../../lib/types";
import { mergeProvider } from "./providers";

export async function setActiveProvider(id: ProviderId): Promise<void> {
  const old = getState().activeProvider;
  setState({ activeProvider: id });
  try {
    await api.setActiveProvider(id);
  } catch (e) {
    if (getState().activeProvider === id) setState({ activeProvider: old });
    fail(e);
  }
}

export async function setProviderModel(provider: ProviderId, model: string): Promise<boolean> {
  try {
    mergeProvider(await api.setProviderModel(provider, model));
    setState({ activeProvider: provider });
    return true;
  } catch (e) {
    fail(e);
    return false;
  }
}

export async function setProviderEffort(provider: ProviderId, effort: "low" | "medium" | "high"): Promise<void> {
  try {
    mergeProvider(await api.setProviderEffort(provider, effort));
  } catch (e) {
    fail(e);
  }
}

// An optimistic setting: shown at once, put back on failure only when nothing newer replaced it.
async function optimistic<K extends keyof PageState>(
  key: K,
  value: PageState[K],
  back: PageState[K],
  call: () => Promise<unknown>,
  onlyIfStill = true,
): Promise<void> {
  setState({ [key]: value } as Partial<PageState>);
  try {
    await call();
  } catch (e) {
    if (!onlyIfStill || getState()[key] === value) setState({ [key]: back } as Partial<PageState>);
    fail(e);
  }
}

export const setAiAutonomy = (value: AiAutonomy) =>
  optimistic("aiAutonomy", value, getState().aiAutonomy, () => api.setAiAutonomy(value));

export const setAiReadAccess = (value: AiReadAccess) =>
  optimistic("aiReadAccess", value, getState().aiReadAccess, () => api.setAiReadAccess(value));

export const setShareProjectContext = (on: boolean) =>
  optimistic("shareProjectContext", on, !on, () => api.setShareProjectContext(on));

export const setShareCommandNames = (on: boolean) =>
  optimistic("shareCommandNames", on, !on, () => api.setShareCommandNames(on));

export const setRestoreTerminals = (on: boolean) =>
  optimistic("restoreTerminals", on, !on, () => api.setRestoreTerminals(on), false);

export async function setShell(id: string | null): Promise<void> {
  const old = getState().shellChoice;
  setState({ shellChoice: id });
  try {
    setState({ shell: await api.setShell(id) });
  } catch (e) {
    setState({ shellChoice: old });
    fail(e);
  }
}

export async function setSessionLook(look: SessionLook): Promise<void> {
  setState({ sessionLook: look });
  try {
    setState({ sessionLook: await api.setSessionLook(look) });
  } catch (e) {
    fail(e);
  }
}

export function setCursorStyle(style: CursorStyle): void {
  writeText(STORAGE_KEYS.cursor, style);
  setState({ cursorStyle: style });
}

export function setCursorBlink(on: boolean): void {
  writeText(STORAGE_KEYS.cursorBlink, on ? "on" : "off");
  setState({ cursorBlink: on });
}

export function setNotifyAfter(seconds: NotifyAfter): void {
  writeText(STORAGE_KEYS.notifyAfter, String(seconds));
  setState({ notifyAfter: seconds });
}

export async function untrustScript(folder: string, name: string): Promise<void> {
  try {
    setState({ trustedScripts: await api.untrustScript(folder, name) });
  } catch (e) {
    fail(e);
  }
}
