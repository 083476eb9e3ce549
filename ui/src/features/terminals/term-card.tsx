// One terminal's card: its name, what it runs, the failure of its last command, its menu and
// close button, the notice of a command interrupted by closing the application, and its screen.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { sameFolder } from "../../lib/paths";
import { printable } from "../../lib/printable";
import { terminalName } from "../../lib/selectors";
import { setState, useStore, type PageState } from "../../lib/store";
import type { Activity, Session } from "../../lib/types";
import { Icon, MoreMenu, useRename, type MoreItem } from "../../primitives";
import { changesBranch, runFailedIn, runStopped } from "../../lib/runs";
import { LocalUrlScanner } from "./local-url";
import { TerminalView } from "./terminal-view";
import { renameTerminal } from "./actions";

const FLASH_MS = 1600;

// The newest activity of this terminal that ran something, per activities record: output
// events leave the record alone, so they cost each card one lookup.
const activityCache = new WeakMap<PageState["activities"], Map<string, Activity | undefined>>();

function terminalActivity(s: PageState, id: string): Activity | undefined {
  let byTerminal = activityCache.get(s.activities);
  if (!byTerminal) activityCache.set(s.activities, (byTerminal = new Map()));
  if (byTerminal.has(id)) return byTerminal.get(id);
  let found: Activity | undefined;
  for (let i = s.order.length - 1; i >= 0; i--) {
    const a = s.activities[s.order[i]];
    if (a && a.session === id && a.runs && a.runs.length > 0) {
      found = a;
      break;
    }
  }
  byTerminal.set(id, found);
  return found;
}

export function TermCard({
  terminal,
  folder,
  shown,
  split,
  onlyOne,
  isFocused,
}: {
  terminal: Session;
  folder: string;
  shown: boolean;
  split: boolean;
  onlyOne: boolean;
  isFocused: boolean;
}) {
  const activity = useStore((s) => terminalActivity(s, terminal.id));
  const hasAi = useStore((s) => s.activeProvider !== null);
  const reveal = useStore((s) => s.reveal);
  const lastIndex = activity ? activity.runs.length - 1 : -1;
  const run = activity?.runs[lastIndex];
  // Output changes only the address, so the card renders for nothing else of it.
  const scanner = useRef<LocalUrlScanner | null>(null);
  scanner.current ??= new LocalUrlScanner();
  const localUrl = useStore((s) => scanner.current!.scan(run, lastIndex, activity ? s.outputs[activity.id] : undefined));
  const autostartOn = useStore((s) => !!run && s.autostart.some((a) => sameFolder(a.folder, folder) && a.command === run.command));
  const [asking, setAsking] = useState(false);
  const [flash, setFlash] = useState(false);
  const rename = useRename((value) => {
    const next = value.trim();
    if (next === (terminal.name ?? "")) return;
    void renameTerminal(terminal.id, next);
  });
  const label = terminalName(terminal);
  const region = terminal.name ? `Terminal «${terminal.name}»` : label;
  const busy = !!terminal.busy;
  const screen = !!run?.running && run.interactive?.kind === "screen";

  useEffect(() => {
    if (!busy) setAsking(false);
  }, [busy]);

  useEffect(() => {
    if (reveal?.id !== `term:${terminal.id}`) return;
    setFlash(true);
    const t = setTimeout(() => setFlash(false), FLASH_MS);
    return () => clearTimeout(t);
  }, [reveal?.tick]);

  // The branch shown elsewhere follows the terminal's folder and its git commands.
  useEffect(() => {
    if (terminal.cwd) void actions.refreshFolderInfo(terminal.cwd);
  }, [terminal.cwd]);
  const finishedBranchRun = run && !run.running && changesBranch(run.command) ? `${lastIndex}:${run.startedAt}` : null;
  useEffect(() => {
    if (finishedBranchRun && terminal.cwd) void actions.refreshFolderInfo(terminal.cwd);
  }, [finishedBranchRun]);

  // A full-screen program that ends hands the keys back to the composer.
  const wasScreen = useRef(screen);
  useEffect(() => {
    if (wasScreen.current && !screen && isFocused) actions.focusComposer();
    wasScreen.current = screen;
  }, [screen]);

  const failed = !!activity && runFailedIn(activity, lastIndex);
  const stopped = !!activity && runStopped(activity, lastIndex);


  const items: MoreItem[] = [];
  if (failed && hasAi && activity) items.push({ label: "Explicar el error con IA", run: () => void actions.explainFailure(activity.id, lastIndex) });
  items.push({ label: "Cambiar nombre", run: rename.start });
  items.push({ label: "Historial", run: () => setState({ workDialog: { kind: "history", folder, terminal: terminal.id } }) });
  if (run && !run.running && run.log && activity) items.push({ label: "Salida completa", run: () => void actions.openOutput(activity.id, lastIndex) });
  items.push({ label: "Dividir", checked: split, run: () => void actions.togglePair(folder, terminal.id) });

  return (
    <section
      class={`term-card${isFocused && split ? " is-focused" : ""}${flash ? " is-flash" : ""}`}
      aria-label={region}
      hidden={!shown}
      data-terminal={terminal.id}
      data-typing={screen ? "true" : undefined}
      onPointerDown={() => !isFocused && actions.focusTerminal(folder, terminal.id)}
      onFocusIn={() => !isFocused && actions.focusTerminal(folder, terminal.id)}
    >
      <header class="term-card__head">
        {rename.renaming ? (
          <input
            {...rename.fieldProps}
            class="term-card__rename"
            aria-label="Nombre de la terminal"
            placeholder={`Terminal ${terminal.number}`}
            maxLength={40}
            defaultValue={terminal.name ?? ""}
          />
        ) : (
          <button ref={rename.button} type="button" class="term-card__name" title="Cambiar nombre" onClick={rename.start}>
            <Icon name="terminal" size={14} /> {printable(label)}
          </button>
        )}
        {run?.running && activity && (
          <span class="term-card__running">
            <span class="pulse is-active" aria-hidden="true" />
            <code title={run.command}>{run.command}</code>
            {localUrl && (
              <button type="button" class="btn" title={localUrl} aria-label={`Abrir ${localUrl.replace(/^https?:\/\//, "").replace(/\/$/, "")}`} onClick={() => void actions.openLocalUrl(localUrl)}>
                Abrir {localUrl.replace(/^https?:\/\//, "").replace(/\/$/, "")}
              </button>
            )}
            <button type="button" class="btn" title="Detener (Ctrl+C)" onClick={() => void actions.cancelActivity(activity.id)}>
              Detener
            </button>
          </span>
        )}
        {failed && run && activity && (
          <span class="term-card__failed" title={run.command}>
            <span class="dot dot--err" aria-hidden="true" /> Código {run.exitCode}
            {hasAi && (
              <button type="button" class="btn" title="Explicar el error con IA" onClick={() => void actions.explainFailure(activity.id, lastIndex)}>
                Explicar
              </button>
            )}
          </span>
        )}
        {stopped && run && (
          <span class="term-card__stopped" title={run.command}>
            <span class="dot" aria-hidden="true" /> Detenido
          </span>
        )}
        <MoreMenu name={label} items={items} />
        {!onlyOne && (
          <button
            type="button"
            class="btn btn--icon"
            aria-label={`Cerrar ${label}`}
            title={busy ? "Cerrar la terminal y detener lo que tiene en marcha" : "Cerrar la terminal"}
            onClick={() => (busy ? setAsking(true) : void actions.closeSession(terminal.id))}
          >
            ×
          </button>
        )}
      </header>
      {asking && (
        <div
          class="term-card__ask"
          role="alert"
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              setAsking(false);
            }
          }}
        >
          <span>{`¿Cerrar ${label}?`}</span>
          <button type="button" class="btn btn--danger" ref={(el) => el?.focus()} onClick={() => void actions.closeSession(terminal.id)}>
            Cerrar y detener
          </button>
          <button type="button" class="btn" onClick={() => setAsking(false)}>
            Cancelar
          </button>
        </div>
      )}
      {run && run.interrupted && !run.running && (
        <div class="term-card__interrupted">
          <span>{`${run.command} se interrumpió al cerrar Tevask.`}</span>
          <button type="button" class="btn" onClick={() => void actions.relaunch(run.command, folder, busy ? null : terminal.id)}>
            Relanzar
          </button>
          <label title="Relanzarlo siempre al abrir Tevask">
            <input type="checkbox" aria-label="Relanzar siempre al abrir Tevask" checked={autostartOn} onChange={() => void actions.toggleAutostart(folder, run.command)} /> Siempre
          </label>
        </div>
      )}
      {/* A hidden card lets its stream go: when shown again it rebuilds its screen from the
          core's saved screen, then takes live output. */}
      {shown && <TerminalView id={terminal.id} label={`Pantalla de ${label}`} fill typing={screen} focus={screen && isFocused} />}
    </section>
  );
}
