// One session pane: its terminal cards (one shown, two when paired), the results dock and the
// composer, with the views the composer hosts.

import { useEffect } from "preact/hooks";
import { openActivityText, ResultsDock } from "../../features/activities";
import { Composer } from "../../features/composer";
import { TermCard } from "../../features/terminals";
import { actions } from "../../lib/actions";
import { infoNotice } from "../../lib/notices";
import { sameFolder } from "../../lib/paths";
import { colorIds, focusedTerminal, folderTerminals, isOpenActivity, isQuickResult, isStripActivity, sessionName } from "../../lib/selectors";
import { getState, setState, useStore } from "../../lib/store";
import { COMPOSER_HOSTS } from "./composer-hosts";

export function SessionPane({ folder, pane = 0 }: { folder: string; pane?: number }) {
  const terms = useStore((s) => folderTerminals(s, folder));
  const focused = useStore((s) => focusedTerminal(s, folder));
  const pair = useStore((s) => s.pairTerm[folder] ?? null);
  const resting = useStore((s) => (s.sleeping[folder] ?? []).length > 0);
  const name = useStore((s) => sessionName(s, folder));
  const color = useStore((s) => s.folderMeta[folder]?.color ?? null);
  const reveal = useStore((s) => s.reveal);

  useEffect(() => {
    void actions.restoreSessions(folder);
  }, [folder]);

  // A revealed activity of this folder shows its terminal, or its saved output when that is gone.
  useEffect(() => {
    if (!reveal || reveal.id.startsWith("term:")) return;
    const s = getState();
    const a = s.activities[reveal.id];
    if (!a || !sameFolder(a.folder, folder)) return;
    if (isQuickResult(a)) return;
    // An AI's answer, question or finished task is its words: they are shown whole.
    if (a.origin?.kind === "ai" && isStripActivity(a) && (!isOpenActivity(a) || a.status === "needsClarification")) {
      setState({ reveal: null });
      openActivityText(a.id);
      return;
    }
    if (a.session && a.session in s.sessions) {
      actions.focusTerminal(folder, a.session);
      setState({ reveal: { id: `term:${a.session}`, tick: reveal.tick + 1 } });
      return;
    }
    setState({ reveal: null });
    const lastIndex = a.runs.length - 1;
    if (lastIndex >= 0 && a.runs[lastIndex].log) void actions.openOutput(a.id, lastIndex);
    else infoNotice("Esa terminal ya no está abierta.");
  }, [reveal?.tick]);

  const paired = pair && focused && pair !== focused.id && terms.some((t) => t.id === pair) ? pair : null;
  const split = paired !== null;
  return (
    <div
      class={`session-view session-pane${color && colorIds.includes(color as never) ? ` folder-c-${color}` : ""}`}
      data-folder={folder}
      role="region"
      aria-label={`Sesión ${name}`}
    >
      <div class={`term-stack${split ? " is-split" : ""}`}>
        {terms.length === 0 ? (
          <p class="term-stack__empty">{resting ? "Elige una terminal en reposo en la barra lateral." : "Abriendo la terminal…"}</p>
        ) : (
          terms.map((t) => (
            <TermCard
              key={t.id}
              terminal={t}
              folder={folder}
              shown={t.id === focused?.id || t.id === paired}
              split={split}
              onlyOne={terms.length === 1}
              isFocused={t.id === focused?.id}
            />
          ))
        )}
      </div>
      <ResultsDock folder={folder} />
      <Composer folder={folder} pane={pane} hosts={COMPOSER_HOSTS} />
    </div>
  );
}

