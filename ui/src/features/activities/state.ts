// The results dock's own state: whether each folder's dock is open, once the person chose.

import { defineSlice } from "../../lib/store";

declare module "../../lib/store/state" {
  interface PageState {
    aiOpen: Record<string, boolean>;
  }
}

defineSlice({ initial: () => ({ aiOpen: {} }) });
