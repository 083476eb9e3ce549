export { HistorySheet, PaletteSheet, SearchSheet } from "./sheets";
