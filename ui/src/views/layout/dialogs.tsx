// Every dialog of the page, in the order they stack; each one shows itself while its store field
// says so.

import { ParamsDialog, SavedCommandEditor } from "../../features/commands";
import { HistorySheet, PaletteSheet, SearchSheet } from "../../features/palette";
import { DeleteSessionSheet, FolderEditor } from "../../features/folders";
import { SettingsSheet } from "../../features/settings";
import { ProcessesSheet } from "../../features/tools";

export function Dialogs() {
  return (
    <>
      <FolderEditor />
      <PaletteSheet />
      <SearchSheet />
      <HistorySheet />
      <ProcessesSheet />
      <DeleteSessionSheet />
      <SavedCommandEditor />
      <ParamsDialog />
      <SettingsSheet />
    </>
  );
}
