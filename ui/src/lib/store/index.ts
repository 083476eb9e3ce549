// The page store as everything else imports it: the state core, the snapshot, the event reducer,
// live output and the panes, each in its own file.
export * from "./state";
