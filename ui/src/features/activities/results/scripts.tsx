import { useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { errorNotice, infoNotice } from "../../../lib/notices";
import { sameFolder } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import { focusedTerminal } from "../../../lib/selectors";
import { getState } from "../../../lib/store";
import type { Activity, ScriptInfo, ScriptPreview, ScriptsResult } from "../../../lib/types";

// The terminal a script would run in, or null when none is suitable: the activity's own terminal
// when it has one (even if that one has closed since), else the folder's focused one; it must be
// idle and standing in the folder the scripts were listed from.
export function scriptTerminal(activity: Activity, result: ScriptsResult): string | null {
  const s = getState();
  const t = activity.session ? s.sessions[activity.session] : focusedTerminal(s, activity.folder);
  if (!t || !t.cwd || t.busy || !result.dir || !sameFolder(t.cwd, result.searchedFrom)) return null;
  return t.id;
}

export function ScriptsView({
  activity,
  result: r,
  onStart,
}: {
  activity: Activity;
  result: ScriptsResult;
  onStart?: (started: Activity) => void;
}) {
  if (!r.found) return <p class="result-empty">Sin package.json</p>;
  const scripts = r.scripts ?? [];
  const run = async (script: ScriptInfo) => {
    const terminal = scriptTerminal(activity, r);
    if (!terminal || !r.dir) {
      infoNotice(`Abre una terminal libre en ${printable(r.searchedFrom)} y actualiza la lista de scripts.`);
      return;
    }
    try {
      const started = await api.startAction(
        activity.folder,
        { type: "runScript", name: script.name },
        { scriptDir: r.dir, scriptCommand: script.command },
        terminal,
        r.searchedFrom,
      );
      onStart?.(started);
    } catch (e) {
      errorNotice(errorText(e));
    }
  };
  return (
    <div class="scripts-view">
      <p class="result-line">
        {r.projectName && <strong>{printable(r.projectName)}</strong>}
        {r.manager && <span class="tag">{printable(r.manager.name)}</span>}
        {r.dir && (
          <span class="mono" title={printable(r.dir)}>
            {printable(r.dir)}
          </span>
        )}
      </p>
      {r.manager && <p class="result-foot">Gestor detectado por {printable(r.manager.detectedBy)}.</p>}
      {scripts.length === 0 ? (
        <p class="result-empty">El package.json no define scripts.</p>
      ) : (
        <ul class="scripts-view__list">
          {scripts.map((sc) => (
            <li key={sc.name}>
              <strong>{printable(sc.name)}</strong>
              <span class="mono" title={printable(sc.command)}>
                {printable(sc.command)}
              </span>
              <button
                type="button"
                class="btn"
                aria-label={`Ejecutar el script ${printable(sc.name)}`}
                onClick={() => void run(sc)}
              >
                Ejecutar…
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ScriptConfirm({ activity, preview: p }: { activity: Activity; preview: ScriptPreview }) {
  const quick = activity.origin?.kind === "quick";
  const [trust, setTrust] = useState(false);
  const [sending, setSending] = useState(false);
  const send = async (call: () => Promise<boolean>) => {
    setSending(true);
    try {
      await call();
    } finally {
      setSending(false);
    }
  };
  const name = printable(p.name);
  return (
    <div class="script-confirm" role="group" aria-label="Confirmar ejecución del script">
      <h4>¿Ejecutar este script?</h4>
      <dl>
        <dt>Script</dt>
        <dd class="mono">{name}</dd>
        <dt>Contenido</dt>
        <dd class="mono">{printable(p.command)}</dd>
        <dt>Directorio</dt>
        <dd class="mono">{printable(p.dir)}</dd>
        <dt>Comando</dt>
        <dd class="mono">{printable(p.runLine)}</dd>
      </dl>
      <p class="result-foot">
        Gestor detectado por {printable(p.manager?.detectedBy ?? "")}. Nada se ejecuta hasta que lo confirmes.
      </p>
      {quick && (
        <label class="result-check">
          <input type="checkbox" checked={trust} onChange={(e) => setTrust(e.currentTarget.checked)} />
          No volver a preguntar por «{name}» en esta carpeta
        </label>
      )}
      <div class="script-confirm__actions">
        <button
          type="button"
          class="btn btn--primary"
          disabled={sending}
          onClick={() => void send(() => actions.confirmActivity(activity.id, null, quick && trust))}
        >
          Ejecutar
        </button>
        <button type="button" class="btn" disabled={sending} onClick={() => void send(() => actions.declineActivity(activity.id))}>
          No ejecutar
        </button>
      </div>
    </div>
  );
}
