export { ProcessesSheet } from "./processes-sheet";
