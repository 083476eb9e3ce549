// The focused terminal's working folder as crumbs, and the way to move the terminal elsewhere.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { infoNotice } from "../../../lib/notices";
import { sameFolder } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import { isModalOpen } from "../../../lib/selectors";
import { quoteForShell } from "../../../lib/shell";
import { getState, setState, useStore } from "../../../lib/store";
import { Icon } from "../../../primitives";
import { pathSegments } from "./paths";
import { DirectoryPicker } from "./picker";
import { cdTerminal, PATH_REFUSED } from "../actions";

// The folder goes into a cd line in the terminal's shell: one that no quoting can make safe is
// refused here, before the core is asked.
export function moveTerminal(terminal: string, folder: string): Promise<boolean> {
  const shell = getState().sessions[terminal]?.shell ?? getState().shell;
  if (quoteForShell(folder, shell) === null) {
    infoNotice(PATH_REFUSED);
    return Promise.resolve(false);
  }
  return cdTerminal(terminal, folder);
}

export function PathBar({ terminal, cwd, folder }: { terminal: string; cwd: string; folder: string }) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement | null>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const previous = useStore((s) => s.previousDirs[terminal] ?? null);
  const platform = useStore((s) => s.platform);
  const eligible = useStore((s) => sameFolder(s.folder, folder) && !isModalOpen(s));
  const request = useStore((s) => s.pathRequest);
  const crumbs = pathSegments(cwd);
  const last = crumbs.at(-1);

  const openPicker = () => {
    returnTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setOpen(true);
  };
  const closePicker = () => {
    setOpen(false);
    (returnTo.current ?? trigger.current)?.focus();
  };

  useEffect(() => {
    if (!eligible && open) setOpen(false);
  }, [eligible]);

  useEffect(() => {
    if (request === terminal && eligible) {
      setState({ pathRequest: null });
      openPicker();
    }
  }, [request, eligible]);

  useEffect(() => {
    if (!eligible) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== "l") return;
      // A terminal the person types into keeps its own Ctrl+L (clear screen).
      if (e.target instanceof Element && e.target.closest("[data-typing=true]")) return;
      e.preventDefault();
      if (open) document.querySelector<HTMLInputElement>(".picker input[role=combobox]")?.select();
      else openPicker();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [eligible, open]);

  const go = async (target: string) => {
    if (sameFolder(target, cwd)) return closePicker();
    if (await moveTerminal(terminal, target)) {
      setOpen(false);
      actions.focusComposer(true);
    }
  };

  return (
    <div class="pathbar">
      {previous && (
        <button
          type="button"
          class="pathbar__back"
          aria-label={`Volver a ${printable(previous)}`}
          title={`Volver a ${printable(previous)}`}
          onClick={() => void go(previous)}
        >
          <Icon name="back" size={14} />
        </button>
      )}
      <span class="pathbar__icon">
        <Icon name="folder" size={14} />
      </span>
      {crumbs.slice(0, -1).map((c) => (
        <span key={c.path} class="pathbar__crumb">
          <button type="button" aria-label={`Ir a ${printable(c.path)}`} onClick={() => void go(c.path)}>
            {printable(c.name)}
          </button>
          {c.path !== "/" && <span aria-hidden="true">/</span>}
        </span>
      ))}
      {last && (
        <button
          ref={trigger}
          type="button"
          class="pathbar__trigger"
          aria-label={`Cambiar directorio · ${printable(cwd)}`}
          title={`${printable(cwd)} · Cambiar directorio (${platform === "macos" ? "⌘L" : "Ctrl+L"})`}
          aria-expanded={open}
          onClick={() => (open ? closePicker() : openPicker())}
        >
          {printable(last.name)}
        </button>
      )}
      {open && <DirectoryPicker cwd={cwd} anchor={trigger.current} onClose={closePicker} onChoose={go} />}
    </div>
  );
}
