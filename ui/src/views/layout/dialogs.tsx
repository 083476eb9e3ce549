// Every dialog of the page, in the order they stack; each one shows itself while its store field
// says so.

import { ActivityTextSheet, OutputSheet } from "../../features/activities";
import { type EditorHosts, ParamsDialog, SavedCommandEditor } from "../../features/commands";
import { GlobalSearch, HistorySheet, Palette } from "../../features/palette";
import { DeleteSessionSheet, FolderEditor, ThemeGrid, ThemePreview } from "../../features/folders";
import { ModelPicker, SettingsSheet, type SettingsHosts } from "../../features/settings";
import { ProcessesSheet } from "../../features/tools";

// What the settings show of the sessions' looks.
const SETTINGS_HOSTS: SettingsHosts = { ThemeGrid, ThemePreview };
// The saved-command editor asks the AI with the model the composer uses.
const EDITOR_HOSTS: EditorHosts = { ModelPicker };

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
