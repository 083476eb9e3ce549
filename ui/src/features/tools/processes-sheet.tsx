// "Procesos y puertos": every terminal that is running something, with the local address it
// serves, a restart and a stop.

import { useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { printable } from "../../lib/printable";
import { sessionName, terminalName } from "../../lib/selectors";
import { setState, useStore } from "../../lib/store";
import type { Session } from "../../lib/types";
import { findLocalUrl, Sheet } from "../../primitives";
import { restartProcess } from "./restart";
// The panel's styles load with it.
import "../../styles/tools.css";
import "../../styles/tool-families.css";

const close = () => setState({ workDialog: null });

export function ProcessesSheet() {
  const open = useStore((s) => s.workDialog?.kind === "processes");
  return open ? (
    <Sheet title="Procesos y puertos" class="work processes" closeText="Cerrar" onClose={close}>
      <ProcessesView />
    </Sheet>
  ) : null;
}

export function ProcessesView() {
  const sessions = useStore((s) => s.sessions);
  const [restarting, setRestarting] = useState<ReadonlySet<string>>(new Set());
  const busy = Object.values(sessions).filter((t) => t.busy);
  const restart = async (id: string) => {
    setRestarting((r) => new Set(r).add(id));
    try {
      await restartProcess(id);
    } finally {
      setRestarting((r) => {
        const next = new Set(r);
        next.delete(id);
        return next;
      });
    }
  };
  return (
    <div class="processes">
      {restarting.size > 0 && (
        <p class="processes__status" role="status">
          Reiniciando…
        </p>
      )}
      {busy.length === 0 && restarting.size === 0 && <p class="processes__empty">Nada en marcha</p>}
      {busy.length > 0 && (
        <ul class="processes__list">
          {busy.map((t) => (
            <ProcessRow key={t.id} terminal={t} restarting={restarting.has(t.id)} onRestart={() => void restart(t.id)} />
          ))}
        </ul>
      )}
    </div>
  );
}

function ProcessRow({ terminal: t, restarting, onRestart }: { terminal: Session; restarting: boolean; onRestart: () => void }) {
  const name = useStore((s) => sessionName(s, t.folder));
  const activity = useStore((s) => (t.busy ? s.activities[t.busy] : undefined));
  const live = useStore((s) => (t.busy ? s.outputs[t.busy] : undefined));
  const index = (activity?.runs.length ?? 0) - 1;
  const run = index >= 0 ? activity!.runs[index] : undefined;
  const output = run?.running && live?.run === index ? live.text + live.pending : (run?.output ?? "");
  const url = findLocalUrl(output);
  let host = "";
  try {
    host = url ? new URL(url).host : "";
  } catch {
    host = "";
  }
  return (
    <li class="processes__row">
      <span class="processes__where">{printable(`${name} · ${terminalName(t)}`)}</span>
      <button
        type="button"
        class="processes__command mono"
        onClick={() => {
          close();
          void actions.showTerminal(t.folder, t.id);
        }}
      >
        {run ? printable(run.command) : "Iniciando…"}
      </button>
      {url && host && (
        <button type="button" class="btn btn--small mono" onClick={() => void actions.openLocalUrl(url)}>
          {printable(host)}
        </button>
      )}
      {run?.running && !run.interactive && (
        <button type="button" class="btn btn--small" disabled={restarting} onClick={onRestart}>
          Reiniciar
        </button>
      )}
      <button type="button" class="btn btn--small btn--danger" disabled={restarting} onClick={() => t.busy && void actions.cancelActivity(t.busy)}>
        Detener
      </button>
    </li>
  );
}
