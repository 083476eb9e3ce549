// The page core as the views use it: one import for the store, its actions and selectors.
export { actions, NO_FOLDER } from "../lib/actions";
export { api, errorText } from "../lib/api";
export { onActivity, onOpenFolder } from "../lib/events";
export { infoNotice, notifyRunFinished, setNoticeSink, showNotice } from "../lib/notices";
export { composerFieldId, focusedTerminal, isModalOpen, lookOf, sessionName, setLookResolver } from "../lib/selectors";
export {
  applyEvent,
  getState,
  loadSnapshot,
  pageStore,
  setLoadError,
  setState,
  subscribe,
  useStore,
  type Notice,
  type PageState,
} from "../lib/store";
