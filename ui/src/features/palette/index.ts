// What the layout shows of the palette, the search and the run history.
export { GlobalSearch } from "./global-search";
export { HistorySheet } from "./history-sheet";
export { Palette } from "./palette";
