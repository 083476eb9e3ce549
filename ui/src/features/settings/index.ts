// What the layout shows of the settings: the sheet, the composer's model picker and the
// providers' marks.
export type { SettingsHosts } from "./hosts";
export { ProviderLogo } from "./logos";
export { ModelPicker } from "./model-picker";
export { SettingsSheet } from "./settings-sheet";
