// The app-wide events and the page's start: the activity event is subscribed before the
// snapshot is asked for, so nothing the core publishes between the two is lost; the snapshot
// then replaces the activity and session maps as a whole.

import { actions } from "./actions";
import { api, errorText } from "./api";
import { listen, type Unlisten } from "./ipc";
import { errorNotice, notifyRunFinished } from "./notices";
import { applyEvent, loadSnapshot, pageStore, perFrame, setLoadError } from "./store";
import type { EngineEvent } from "./types";

export function onActivity(handler: (event: EngineEvent) => void): Promise<Unlisten> {
  try {
    return Promise.resolve(listen<EngineEvent>("tevask://activity", handler));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

// What the core wants the user to know outside any activity (a save that failed), as one sentence.
export function onNotice(handler: (text: string) => void): Promise<Unlisten> {
  try {
    return Promise.resolve(listen<string>("tevask://notice", handler));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

export function onOpenFolder(handler: (folder: string) => void): Promise<Unlisten> {
  try {
    return Promise.resolve(listen<string>("tevask://open-folder", handler));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

// Installs the run notifications, subscribes, then loads the snapshot. Resolves once the store is
// ready (with its data or with `loadError`); the returned function unsubscribes, as `signal`
// aborting does, after which a late answer is dropped. A folder handed over by a second start of
// the program goes to `openFolder` (by default `actions.openDir`).
export async function startPage(openFolder: (folder: string) => void = (f) => void actions.openDir(f), signal?: AbortSignal): Promise<Unlisten> {
  pageStore.runFinished = notifyRunFinished;
  const offs: Unlisten[] = [];
  const stop = () => {
    for (const off of offs.splice(0)) off();
  };
  signal?.addEventListener("abort", stop, { once: true });
  const keep = (off: Unlisten) => {
    offs.push(off);
    if (signal?.aborted) stop();
    return !signal?.aborted;
  };
  try {
    if (!keep(await onActivity(perFrame(applyEvent)))) return stop;
    const opened = await onOpenFolder((folder) => {
      if (typeof folder === "string" && folder !== "") openFolder(folder);
    });
    if (!keep(opened)) return stop;
    const noticed = await onNotice((text) => {
      if (typeof text === "string" && text !== "") errorNotice(text);
    });
    if (!keep(noticed)) return stop;
    const snapshot = await api.getAppState();
    if (!signal?.aborted) loadSnapshot(snapshot);
  } catch (e) {
    if (!signal?.aborted) setLoadError(errorText(e));
  }
  return stop;
}
