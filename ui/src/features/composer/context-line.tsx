// The line above the field for the focused terminal: its path bar, the program it runs or the
// "Responder" toggle for a busy command, and the branch switch of its folder.

import { useEffect, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { errorNotice } from "../../lib/notices";
import { printable } from "../../lib/printable";
import { folderInfoOf } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import type { ComposerView } from "./derive";
import type { ComposerHosts } from "./hosts";

function BranchSwitch({ terminalId, cwd, branch, busy }: { terminalId: string; cwd: string; branch: string; busy: boolean }) {
  const [branches, setBranches] = useState<string[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [switching, setSwitching] = useState(false);
  useEffect(() => setBranches(null), [cwd]);
  const load = () => {
    if (branches !== null || loading) return;
    setLoading(true);
    api
      .localBranches(cwd)
      .then((list) => setBranches(Array.isArray(list) ? list : []))
      .catch((e) => {
        errorNotice(errorText(e));
        setBranches([]);
      })
      .finally(() => setLoading(false));
  };
  const others = (branches ?? []).filter((b) => b !== branch);
  return (
    <select
      class="composer__branch"
      aria-label="Cambiar de rama"
      title={busy ? "Terminal ocupada" : undefined}
      disabled={busy || switching}
      value={branch}
      onFocus={load}
      onPointerDown={load}
      onChange={(e) => {
        const next = (e.currentTarget as HTMLSelectElement).value;
        if (next === branch) return;
        setSwitching(true);
        api
          .switchBranch(terminalId, cwd, next)
          .catch((err) => errorNotice(errorText(err)))
          .then(() => actions.refreshFolderInfo(cwd))
          .finally(() => setSwitching(false));
      }}
    >
      <option value={branch}>
        {printable(branch)} · {loading ? "Cargando…" : "Actual"}
      </option>
      {others.map((b) => (
        <option key={b} value={b}>
          {printable(b)}
        </option>
      ))}
    </select>
  );
}

export function ContextLine({
  folder,
  v,
  hosts,
  onReply,
}: {
  folder: string;
  v: ComposerView;
  hosts: ComposerHosts;
  onReply: (activity: string | null) => void;
}) {
  const { PathBar } = hosts;
  const terminal = v.terminal;
  const cwd = terminal?.cwd ?? null;
  const branch = useStore((s) => (cwd ? (folderInfoOf(s, cwd)?.branch ?? null) : null));
  if (!terminal) return null;
  return (
    <div class="composer__context">
      {cwd && PathBar && <PathBar terminal={terminal.id} cwd={cwd} folder={folder} />}
      {v.programLabel ? (
        <span class="composer__program">
          <span class="dot" aria-hidden="true" /> {v.programLabel}
        </span>
      ) : (
        v.busyCommand !== null &&
        v.busyActivity && (
          <button
            type="button"
            class="btn composer__reply"
            aria-pressed={v.replying}
            title={
              v.replying
                ? `Respondiendo a ${v.busyCommand} · pulsa para escribir un comando normal`
                : `Responder a ${v.busyCommand} (si te pregunta algo: s/n, un dato…)`
            }
            onClick={() => onReply(v.replying ? null : (v.busyActivity?.id ?? null))}
          >
            Responder
          </button>
        )
      )}
      {cwd && branch && <BranchSwitch terminalId={terminal.id} cwd={cwd} branch={branch} busy={!!terminal.busy} />}
    </div>
  );
}
