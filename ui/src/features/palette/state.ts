// The palette's and the search's own state: which of the two is open, and the text the search
// starts with.

import { defineSlice } from "../../lib/store";

declare module "../../lib/store/state" {
  interface PageState {
    paletteOpen: boolean;
    searchOpen: boolean;
    searchSeed: string;
  }
}

defineSlice({
  initial: () => ({ paletteOpen: false, searchOpen: false, searchSeed: "" }),
  modal: (s) => s.paletteOpen || s.searchOpen,
});
