export { CommandsAside } from "./commands-aside";
export { setCommandsOpen } from "./actions";
