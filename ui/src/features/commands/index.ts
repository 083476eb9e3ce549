export { SavedCommandsAside } from "./aside";
export { SavedCommandEditor, type EditorHosts } from "./editor";
export { ParamsDialog } from "./params";
export { setCommandsOpen } from "./actions";
