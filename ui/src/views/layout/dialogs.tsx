// Every dialog of the page, in the order they stack; each one shows itself while its store field
// says so. The palette, the search, the run history, the processes, the saved-command editor
// (with the templates' data) and the settings load the first time they are opened; their state
// slices load at start, so a request to open one is a store field like any other.

import "../../features/palette/state";
import { ActivityTextSheet, OutputSheet } from "../../features/activities";
import type { EditorHosts } from "../../features/commands/editor";
import { ParamsDialog } from "../../features/commands/params";
import { DeleteSessionSheet, FolderEditor, ThemeGrid, ThemePreview } from "../../features/folders";
import type { SettingsHosts } from "../../features/settings/hosts";
import { ModelPicker } from "../../features/settings/model-picker";
import { lazyView } from "../../lib/lazy-view";

// What the settings show of the sessions' looks.
const SETTINGS_HOSTS: SettingsHosts = { ThemeGrid, ThemePreview };
// The saved-command editor asks the AI with the model the composer uses.
const EDITOR_HOSTS: EditorHosts = { ModelPicker };

// The palette, the search and the run history share most of their code: one module for the three.
const palette = () => import("../../features/palette");
export const Palette = lazyView(() => palette().then((m) => m.Palette), (s) => s.paletteOpen);
export const GlobalSearch = lazyView(() => palette().then((m) => m.GlobalSearch), (s) => s.searchOpen);
export const HistorySheet = lazyView(() => palette().then((m) => m.HistorySheet), (s) => s.workDialog?.kind === "history");
export const ProcessesSheet = lazyView(() => import("../../features/tools/processes-sheet").then((m) => m.ProcessesSheet), (s) => s.workDialog?.kind === "processes");
export const SavedCommandEditor = lazyView(() => import("../../features/commands/editor").then((m) => m.SavedCommandEditor), (s) => !!s.commandEditor);
export const SettingsSheet = lazyView(() => import("../../features/settings/settings-sheet").then((m) => m.SettingsSheet), (s) => s.settingsOpen);

export function Dialogs() {
  return (
    <>
      <FolderEditor />
      <Palette />
      <GlobalSearch />
      <HistorySheet />
      <OutputSheet />
      <ActivityTextSheet />
      <ProcessesSheet />
      <DeleteSessionSheet />
      <SavedCommandEditor hosts={EDITOR_HOSTS} />
      <ParamsDialog />
      <SettingsSheet hosts={SETTINGS_HOSTS} />
    </>
  );
}
