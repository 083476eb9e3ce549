// The sessions sidebar: one group per session in the user's order, each with its terminals.
import "../state";
import { actions } from "../../../lib/actions";
import { baseName, sameFolder } from "../../../lib/paths";
import { focusedTerminal, folderMetaOf, sessionName, terminalName } from "../../../lib/selectors";
import { getState, setState, useStore } from "../../../lib/store";
import type { SavedSession, Session } from "../../../lib/types";
import { Glyph, Icon, Pulse, SidebarRow, type MenuItem } from "../../../primitives";
import {
  busyCount,
  colorClass,
  failedCount,
  hasTerminals,
  isWaiting,
  lastRunFailed,
  lastRunStopped,
  savedOf,
  sessionIcon,
  shownName,
  startFolder,
  terminalsOf,
} from "./model";
import { useReorder, type RowHandlers } from "../../../primitives";
import { newTerminalIn, sessionMenuItems } from "./session-menu";
import { moveFolder } from "../actions";

const NONE: readonly SavedSession[] = [];

export function SessionIcon({ id, size = 16 }: { id: string | null | undefined; size?: number }) {
  const d = sessionIcon(id)[2];
  return d[0] === "=" ? <Icon name={d.slice(1)} size={size} /> : <Glyph d={d} size={size} />;
}

function TermRow({ folder, terminal, onlyOne }: { folder: string; terminal: Session; onlyOne: boolean }) {
  const focused = useStore((s) => focusedTerminal(s, folder)?.id === terminal.id);
  const current = useStore((s) => sameFolder(s.folder, folder));
  const paired = useStore((s) => s.pairTerm[folder] === terminal.id);
  const failed = useStore((s) => lastRunFailed(s, terminal.id));
  const stopped = useStore((s) => lastRunStopped(s, terminal.id));
  const label = shownName(terminalName(terminal));
  const busy = !!terminal.busy;
  const items = (): MenuItem[] => [
    focused
      ? { label: "Dividir: otra terminal al lado", icon: "split", run: () => void actions.splitTerminal(folder) }
      : {
          label: paired ? "Dejar de verla al lado" : "Ver al lado",
          icon: "split",
          run: () => void actions.togglePair(folder, terminal.id),
        },
    {
      label: "Cerrar terminal",
      icon: "close",
      destructive: true,
      disabled: onlyOne,
      confirm: getState().sessions[terminal.id]?.busy ? `¿Cerrar «${label}»? Se detendrá lo que tiene en marcha.` : undefined,
      run: () => void actions.closeSession(terminal.id),
    },
  ];
  const open = async () => {
    if (!sameFolder(getState().folder, folder)) await actions.switchFolder(folder);
    actions.focusTerminal(folder, terminal.id);
    actions.focusComposer();
  };
  const mark = current && focused ? " is-focused" : current && paired && !focused ? " is-beside" : "";
  return (
    <li>
      <SidebarRow label={`Opciones de ${label}`} items={items} class={`srow--term${mark}`}>
        <button class="srow__main" aria-current={current && focused ? "true" : undefined} onClick={open}>
          {busy ? (
            <Pulse active label="En marcha" small />
          ) : failed ? (
            <span class="dot dot--err" role="img" aria-label="El último comando falló" title="El último comando falló" />
          ) : stopped ? (
            <span class="dot" role="img" aria-label="Detenido" title="Detenido" />
          ) : (
            <span class="dot" aria-hidden="true" />
          )}
          <bdi class="srow__name">{label}</bdi>
          {terminal.cwd && (
            <bdi class="srow__cwd mono" title={shownName(terminal.cwd)}>
              {shownName(baseName(terminal.cwd))}
            </bdi>
          )}
        </button>
      </SidebarRow>
    </li>
  );
}

function RestRow({ saved, resting, onOpen }: { saved: SavedSession; resting: boolean; onOpen: () => void }) {
  const name = shownName(saved.name || `Terminal ${saved.number}`);
  const where = saved.cwd || saved.folder;
  return (
    <li class="srow srow--term is-resting">
      <button class="srow__main" aria-label={resting ? `${name} En reposo` : undefined} onClick={onOpen}>
        <span class="dot dot--rest" aria-hidden="true" />
        <bdi class="srow__name">{name}</bdi>
        <span class="srow__cwd">{resting ? "En reposo" : <bdi class="mono">{shownName(baseName(where))}</bdi>}</span>
      </button>
    </li>
  );
}

const TIP = " · clic derecho para más opciones · arrástrala para cambiar el orden (o Alt+↑/↓), o a la derecha para abrirla al lado";

function SessionGroup({ folder, reorder }: { folder: string; reorder: RowHandlers }) {
  const name = useStore((s) => shownName(sessionName(s, folder)));
  const meta = useStore((s) => folderMetaOf(s, folder));
  const current = useStore((s) => sameFolder(s.folder, folder));
  const beside = useStore((s) => !sameFolder(s.folder, folder) && s.panes.some((p) => sameFolder(p, folder)));
  const dir = useStore((s) => startFolder(s, folder));
  const terms = useStore((s) => terminalsOf(s, folder));
  const sleeping = useStore((s) => s.sleeping[folder] ?? NONE);
  const saved = useStore((s) => savedOf(s, folder));
  const folded = useStore((s) => !!s.folded[folder]);
  const any = useStore((s) => hasTerminals(s, folder));
  const waiting = useStore((s) => isWaiting(s, folder));
  const busy = useStore((s) => busyCount(s, folder));
  const failed = useStore((s) => (s.folded[folder] ? failedCount(s, folder) : 0));
  const setFolded = (on: boolean) => setState((s) => ({ folded: { ...s.folded, [folder]: on } }));
  const state = current
    ? any
      ? folded
        ? "Clic para desplegar sus terminales"
        : "Clic para plegar sus terminales"
      : "Sesión abierta"
    : "Clic para abrirla";
  const press = () => {
    if (current) {
      if (any) setFolded(!folded);
      return;
    }
    if (folded) setFolded(false);
    void actions.switchFolder(folder);
  };
  const color = colorClass("c", meta.color);
  return (
    <li class={`sgroup ${color}`}>
      <SidebarRow
        label={`Opciones de ${name}`}
        items={() => sessionMenuItems(folder)}
        reorder={reorder}
        action={{ label: `Nueva terminal en ${name}`, icon: "plus", run: () => void newTerminalIn(folder) }}
        class={current ? "is-current" : ""}
      >
        {any && (
          <button
           
            class={`srow__fold${folded ? " is-folded" : ""}`}
            aria-label={`${folded ? "Desplegar" : "Plegar"} terminales de ${name}`}
            aria-expanded={folded ? "false" : "true"}
            onClick={() => setFolded(!folded)}
          >
            <Icon name="chevronDown" size={12} />
          </button>
        )}
        <button
         
          class="sidebar__item srow__main"
          aria-current={current ? "true" : undefined}
          title={`${dir ? shownName(dir) + "\n" : ""}${state}${TIP}`}
          onClick={press}
        >
          <span class={`avatar ${colorClass("bg", meta.color)}`} aria-hidden="true">
            <SessionIcon id={meta.icon} size={14} />
          </span>
          <bdi class="srow__name">{name}</bdi>
          {beside && <span class="sr-only"> (abierta al lado)</span>}
          {waiting && <span class="dot dot--wait" role="img" aria-label="Esperando confirmación" title="Revisar confirmación" />}
          {failed > 0 && (
            <span class="count count--err" role="img" aria-label={`${failed} con error`} title="Terminales con error">
              {failed}
            </span>
          )}
          {busy > 0 && (
            <span class="srow__busy">
              <Pulse active label={`${busy} en marcha`} small />
              {folded && busy}
            </span>
          )}
        </button>
      </SidebarRow>
      {any && (
        <ul class="sgroup__terms" aria-label={`Terminales de ${name}`} hidden={folded} inert={folded}>
          {terms.map((t) => (
            <TermRow key={t.id} folder={folder} terminal={t} onlyOne={terms.length === 1} />
          ))}
          {saved.map((t) => (
            <RestRow key={t.id} saved={t} resting={false} onOpen={() => void actions.openSavedTerminal(folder, t.id)} />
          ))}
          {sleeping.map((t) => (
            <RestRow key={t.id} saved={t} resting onOpen={() => void actions.resumeTerminal(folder, t.id)} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function Sidebar() {
  const folders = useStore((s) => s.folders);
  const open = useStore((s) => s.sidebarOpen);
  const order = useReorder(
    folders.length,
    (from, to) => void moveFolder(folders[from], to - from),
    (i) => actions.openBeside(folders[i]),
  );
  return (
    <nav class="sidebar" aria-label="Barra lateral" aria-hidden={open ? undefined : "true"} inert={!open}>
      <div class="sidebar__inner">
        <div class="sidebar__title" aria-hidden="true">
          Sesiones
        </div>
        <ul
          class="sidebar__list"
          aria-label="Sesiones"
          ref={(el) => {
            order.listRef.current = el;
          }}
          onClickCapture={order.onClickCapture}
        >
          {folders.map((f, i) => (
            <SessionGroup key={f} folder={f} reorder={order.row(i)} />
          ))}
        </ul>
        <button class="btn sidebar__new" onClick={() => void actions.newSessionFromDialog()}>
          <Icon name="plus" size={14} />
          Nueva sesión
        </button>
        <button class="btn sidebar__settings" onClick={() => actions.openSettings()}>
          <Icon name="gear" size={14} />
          Ajustes
        </button>
      </div>
    </nav>
  );
}
