export { Composer } from "./composer";
export type { ComposerHosts } from "./hosts";
