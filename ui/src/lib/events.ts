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
// ready (with its data or with `loadError`); the returned function unsubscribes. A folder handed
// over by a second start of the program goes to `openFolder` (by default `actions.openDir`).
export async function startPage(openFolder: (folder: string) => void = (f) => void actions.openDir(f)): Promise<Unlisten> {
  pageStore.runFinished = notifyRunFinished;
  const offs: Unlisten[] = [];
  try {
    offs.push(await onActivity(perFrame(applyEvent)));
    offs.push(
      await onOpenFolder((folder) => {
        if (typeof folder === "string" && folder !== "") openFolder(folder);
      }),
    );
    offs.push(
      await onNotice((text) => {
        if (typeof text === "string" && text !== "") errorNotice(text);
      }),
    );
    loadSnapshot(await api.getAppState());
  } catch (e) {
    setLoadError(errorText(e));
  }
  return () => {
    for (const off of offs) off();
  };
}
