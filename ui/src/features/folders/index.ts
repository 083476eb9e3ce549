// What the layout shows of the sessions: the sidebar, the session heading and menu, the editor and
// delete sheets, the path bar the composer hosts, and the handling of dropped paths.
export { dropPaths } from "./actions";
export { PathBar } from "./pathbar/path-bar";
export { DeleteSessionSheet, FolderEditor, ThemeGrid, ThemePreview } from "./sidebar/editor";
export { SessionHead, SessionMenuButton } from "./sidebar/session-menu";
export { Sidebar } from "./sidebar/sidebar";
export { PathTrail } from "./pathbar/picker";
