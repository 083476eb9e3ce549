// The saved-commands aside's own state: open or folded, kept across restarts.

import { defineSlice } from "../../lib/store";
import { readCommandsOpen } from "../../lib/storage";

declare module "../../lib/store/state" {
  interface PageState {
    commandsOpen: boolean;
  }
}

defineSlice({ initial: () => ({ commandsOpen: readCommandsOpen() }) });
