// The page store as everything else imports it: the state core, the slices of the features, the
// snapshot, the event reducer, live output and the panes, each in its own file.
export * from "./state";
export { defineSlice, sliceModal, type SliceSpec } from "./slices";
export { cameWithSnapshot, firstConfigured, isActivity, isSession, loadSnapshot, setLoadError, withId } from "./snapshot";
export { applyEvent } from "./reducer";
export { perFrame } from "./frames";
export { LIVE_OUTPUT_LIMIT, mergeLiveOutput, utf8Length, type LiveOutput } from "./live-output";
export { restoredSplit } from "./panes";
export { FOLDER_CACHE, isBrief, loadActivityRecord, loadFolderRecords, recordsIdle } from "./records";
