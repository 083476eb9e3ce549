import { useEffect, useLayoutEffect } from "preact/hooks";
import { actions, NO_FOLDER } from "../../lib/actions";
import { startPage } from "../../lib/events";
import { infoNotice, setNoticeSink } from "../../lib/notices";
import { focusedTerminal } from "../../lib/selectors";
import { getState, setState, useStore } from "../../lib/store";
import { AppLogo } from "../../primitives";
import { dropPaths } from "../../features/folders/actions";
import { cycleTerminal } from "../../features/terminals/actions";
import { Dialogs } from "./dialogs";
import { AppLayout } from "./app-layout";
import { installDrops } from "./drops";
import { handleGlobalKey } from "./shortcuts";
import { Toast, useToast } from "./toast";

function Splash({ error }: { error?: string | null }) {
  return (
    <main class="splash" aria-busy={error ? undefined : "true"}>
      <AppLogo size={64} label={error ? undefined : "Tevask"} />
      {error && (
        <p class="splash__error" role="alert">
          {"No se pudo iniciar Tevask: " + error}
        </p>
      )}
    </main>
  );
}

function onGlobalKey(e: KeyboardEvent) {
  const s = getState();
  const handled = handleGlobalKey(e, s, {
    setState,
    focusedTerminalId: (folder) => focusedTerminal(getState(), folder)?.id ?? null,
    newTerminal: () => void actions.newTerminal(),
    splitTerminal: () => {
      const folder = getState().folder;
      if (folder) void actions.splitTerminal(folder);
      else infoNotice(NO_FOLDER);
    },
    cycleTerminal: () => cycleTerminal(),
    toggleSplit: () => actions.toggleSplit(),
    openSettings: () => actions.openSettings(),
    switchFolder: (folder) => void actions.switchFolder(folder),
  });
  if (handled) {
    e.preventDefault();
    e.stopPropagation();
  }
}

export function AppRoot() {
  const ready = useStore((s) => s.ready);
  const loadError = useStore((s) => s.loadError);
  const hasFolder = useStore((s) => s.folder !== null);
  const [toast, showToast, closeToast] = useToast();

  useEffect(() => {
    const undo: (() => void)[] = [];
    setNoticeSink(showToast);
    // Subscribed before the snapshot is asked for, so no change between the two is lost; the
    // core says then what happened while no page listened (its page's process ending).
    const start = new AbortController();
    void startPage((dir) => void actions.openDir(dir), start.signal);
    undo.push(() => start.abort());

    window.addEventListener("keydown", onGlobalKey);
    undo.push(() => window.removeEventListener("keydown", onGlobalKey));
    undo.push(
      installDrops({
        over: (onSidebar) => getState().dropOnSidebar !== onSidebar && setState({ dropOnSidebar: onSidebar }),
        leave: () => getState().dropOnSidebar && setState({ dropOnSidebar: false }),
        drop: (paths, onSidebar) => {
          setState({ dropOnSidebar: false });
          void dropPaths(paths, onSidebar);
        },
      }),
    );
    return () => {
      undo.forEach((un) => un());
      setNoticeSink(() => undefined);
    };
  }, []);

  // A mark for start-up measurements: the first snapshot (or its failure) is in the document.
  useLayoutEffect(() => {
    if (ready) performance.mark?.(loadError ? "tevask:load-error" : "tevask:ready");
  }, [ready]);

  if (!ready) return <Splash />;
  if (loadError) return <Splash error={loadError} />;
  return (
    <>
      <a class="skip-link" href={hasFolder ? "#prompt" : "#main"}>
        {hasFolder ? "Ir al campo de petición" : "Ir al contenido principal"}
      </a>
      <AppLayout />
      <Dialogs />
      {toast && <Toast key={toast.serial} notice={toast.notice} onClose={closeToast} />}
    </>
  );
}
