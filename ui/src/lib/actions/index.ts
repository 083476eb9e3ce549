// The store actions more than one feature calls, by concern in the files beside this one. A
// feature's own actions live in its folder (features/<name>/actions.ts) and may call these; what
// a second feature needs moves here.

import { resetFolderRequests } from "./folders";
import { resetTerminalRequests } from "./terminals";
import * as folders from "./folders";
import * as panes from "./panes";
import * as requests from "./requests";
import * as runs from "./runs";
import * as terminals from "./terminals";

export { fail, folderOr, NO_FOLDER, run } from "./act";
export { NEEDS_LOCATION } from "./folders";

// The table the views use: one object, so a view imports `actions` and calls what it needs.
export const actions = { ...folders, ...panes, ...terminals, ...runs, ...requests };

// For tests: forget the request counters and the restores in flight of a previous page.
export function resetActions(): void {
  resetFolderRequests();
  resetTerminalRequests();
}
