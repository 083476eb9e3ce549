// The sessions sidebar's own state: which sessions show their terminals folded (kept across
// restarts), and the session whose editor or delete confirmation is open.

import { defineSlice } from "../../lib/store";
import { isBoolMap, readJson, STORAGE_KEYS, writeJson } from "../../lib/storage";

declare module "../../lib/store/state" {
  interface PageState {
    folded: Record<string, boolean>;
    folderEditor: string | null;
    deleteAsk: string | null;
  }
}

defineSlice({
  initial: () => ({
    folded: readJson(STORAGE_KEYS.folded, {}, isBoolMap),
    folderEditor: null,
    deleteAsk: null,
  }),
  changed: (part, next) => {
    if ("folded" in part) writeJson(STORAGE_KEYS.folded, next.folded);
  },
  modal: (s) => s.folderEditor !== null || s.deleteAsk !== null,
});
