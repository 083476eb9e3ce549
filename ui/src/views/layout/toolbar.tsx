import { actions } from "../../lib/actions";
import { getState, setState, useStore } from "../../lib/store";
import { SessionHead, SessionMenuButton } from "../../features/folders";
import { Icon } from "../../primitives";
import { modLabel } from "./shortcuts";

function busyCount(sessions: Record<string, { busy?: string | null }>): number {
  let n = 0;
  for (const id in sessions) if (sessions[id]?.busy) n++;
  return n;
}

export function Toolbar() {
  const platform = useStore((s) => s.platform);
  const sidebarOpen = useStore((s) => s.sidebarOpen);
  const zen = useStore((s) => s.zen);
  const folder = useStore((s) => s.folder);
  const split = useStore((s) => s.panes.length === 2);
  const busy = useStore((s) => busyCount(s.sessions));
  const mac = platform === "macos";
  const sidebarLabel = sidebarOpen ? "Ocultar barra lateral" : "Mostrar barra lateral";

  return (
    <header class="toolbar">
      <div class="toolbar__start">
        <button
          type="button"
          class="toolbar__btn"
          aria-pressed={sidebarOpen ? "true" : "false"}
          aria-label={sidebarLabel}
          title={`${sidebarLabel} (${modLabel(platform, "B")})`}
          onClick={() => setState({ sidebarOpen: !getState().sidebarOpen })}
        >
          <Icon name="sidebar" />
        </button>
        {folder && !split && (
          <>
            <SessionHead folder={folder} />
            <SessionMenuButton folder={folder} />
          </>
        )}
      </div>
      <div class="toolbar__center">
        <button type="button" class="quick-launch" onClick={() => setState({ paletteOpen: true })}>
          <Icon name="search" />
          <span>Buscar o ejecutar</span>
          <kbd>{modLabel(platform, "K")}</kbd>
        </button>
      </div>
      <div class="toolbar__end">
        {zen ? (
          <button
            type="button"
            class="toolbar__btn toolbar__btn--text"
            title={`Restaurar vista (${mac ? "⌘⇧Z" : "Ctrl+Mayús+Z"})`}
            onClick={() => setState({ zen: false })}
          >
            Salir del modo concentración
          </button>
        ) : (
          <>
            {folder && (
              <button
                type="button"
                class="toolbar__btn"
                aria-label="Nueva terminal"
                title={`Nueva terminal (${modLabel(platform, "T")})`}
                onClick={() => {
                  const s = getState();
                  if (s.folder && s.folded[s.folder]) setState({ folded: { ...s.folded, [s.folder]: false } });
                  void actions.newTerminal();
                }}
              >
                <Icon name="plus" />
              </button>
            )}
            <button
              type="button"
              class="toolbar__btn"
              aria-label="Procesos y puertos"
              title={busy > 0 ? `Procesos y puertos (${busy} en marcha)` : "Procesos y puertos"}
              onClick={() => setState({ workDialog: { kind: "processes" } })}
            >
              <Icon name="activity" />
              {busy > 0 && <span class="badge">{busy}</span>}
            </button>
          </>
        )}
      </div>
    </header>
  );
}
