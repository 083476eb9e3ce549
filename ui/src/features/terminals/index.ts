export { TermCard } from "./term-card";
export { cycleTerminal } from "./actions";
