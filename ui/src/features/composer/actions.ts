// Sending the composer's request to the agent, with the attached run when there is one.

import { actions, fail, folderOr } from "../../lib/actions";
import { api } from "../../lib/api";
import { infoNotice } from "../../lib/notices";
import { focusedTerminal } from "../../lib/selectors";
import { getState, setState } from "../../lib/store";

export const NO_PROVIDER = "Configura una IA en Ajustes o escribe el comando tú mismo.";

export async function submitPrompt(text: string, folderArg?: string | null): Promise<boolean> {
  const folder = folderOr(folderArg);
  if (!folder) return false;
  const s = getState();
  const provider = s.activeProvider;
  if (!provider) {
    infoNotice(NO_PROVIDER);
    return false;
  }
  const attach = s.composerAttach;
  const terminal = focusedTerminal(s, folder)?.id ?? null;
  try {
    await api.submitPrompt(folder, text, provider, actions.modelOf(provider), attach ? { id: attach.id, run: attach.run } : null, terminal);
  } catch (e) {
    fail(e);
    return false;
  }
  if (attach && getState().composerAttach === attach) setState({ composerAttach: null });
  return true;
}
