// Every dialog of the page, in the order they stack; each one shows itself while its store field
// says so.

import { GlobalSearch, HistorySheet, Palette } from "../../features/palette";
import { DeleteSessionSheet, FolderEditor, ThemeGrid, ThemePreview } from "../../features/folders";
import { SettingsSheet, type SettingsHosts } from "../../features/settings";
import { ProcessesSheet } from "../../features/tools";

// What the settings show of the sessions' looks.
const SETTINGS_HOSTS: SettingsHosts = { ThemeGrid, ThemePreview };

export function Dialogs() {
  return (
    <>
      <FolderEditor />
      <Palette />
      <GlobalSearch />
      <HistorySheet />
      <ProcessesSheet />
      <DeleteSessionSheet />
      <SettingsSheet hosts={SETTINGS_HOSTS} />
    </>
  );
}
