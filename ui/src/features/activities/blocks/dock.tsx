// The session's results dock: the cards of the folder's catalog actions, newest last, paged.

import "../state";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { isModalOpen, quickResultIds } from "../../../lib/selectors";
import { getState, setState, useStore } from "../../../lib/store";
import { Icon } from "../../../primitives";
import { ActivityCard } from "./card";
import { dockPage, PAGE, sizeToShow } from "./logic";

const FLASH_MS = 1600;
const OVERLAY = '[role="dialog"], [role="menu"], [role="listbox"], .popover';

function setOpen(folder: string, open: boolean): void {
  setState((s) => ({ aiOpen: { ...s.aiOpen, [folder]: open } }));
}

// Whether a card that was not there is at least as new as those that were: an older record that
// arrives later (fetched for a view, kept from before a restart) is no news to open the dock for.
function hasNews(activities: Record<string, { createdAt: number } | undefined>, before: string[], now: string[]): boolean {
  const had = new Set(before);
  let newest = -Infinity;
  for (const id of before) newest = Math.max(newest, activities[id]?.createdAt ?? -Infinity);
  return now.some((id) => !had.has(id) && (activities[id]?.createdAt ?? 0) >= newest);
}

function DockCard({ id, recent, flash }: { id: string; recent: boolean; flash: boolean }) {
  const a = useStore((s) => s.activities[id]);
  if (!a) return null;
  return (
    <div class={flash ? "dock__item is-flash" : "dock__item"}>
      <ActivityCard activity={a} recent={recent} />
    </div>
  );
}

export function ResultsDock({ folder }: { folder: string }) {
  const ids = useStore((s) => quickResultIds(s, folder));
  const choice = useStore((s) => s.aiOpen[folder]);
  const working = useStore((s) =>
    quickResultIds(s, folder).some((id) => ["interpreting", "running"].includes(s.activities[id]?.status)),
  );
  const reveal = useStore((s) => s.reveal);
  const [size, setSize] = useState(PAGE);
  const [flash, setFlash] = useState<string | null>(null);
  const box = useRef<HTMLElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const head = useRef<HTMLButtonElement>(null);
  const seen = useRef({ folder, ids });
  const open = choice ?? working;

  useLayoutEffect(() => {
    const last = seen.current;
    seen.current = { folder, ids };
    if (last.folder !== folder) {
      setSize(PAGE);
      return;
    }
    if (ids.length > last.ids.length && hasNews(getState().activities, last.ids, ids)) {
      setOpen(folder, true);
      requestAnimationFrame(() => list.current?.scrollTo?.({ top: list.current.scrollHeight }));
    }
  }, [folder, ids.length]);

  useEffect(() => {
    if (!reveal) return;
    const at = ids.indexOf(reveal.id);
    if (at < 0) return;
    setOpen(folder, true);
    setState({ reveal: null });
    setSize((s) => sizeToShow(ids.length, at, s));
    setFlash(reveal.id);
    requestAnimationFrame(() => document.getElementById(`card-${reveal.id}`)?.scrollIntoView({ block: "nearest" }));
  }, [reveal?.tick]);

  // Apart from the reveal itself, which clears `reveal` and so runs again at once.
  useEffect(() => {
    if (!flash) return;
    const t = setTimeout(() => setFlash(null), FLASH_MS);
    return () => clearTimeout(t);
  }, [flash]);

  useEffect(() => {
    if (!open) return;
    const inOverlay = (t: EventTarget | null) => t instanceof Element && !!t.closest(OVERLAY);
    const close = () => setOpen(folder, false);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || isModalOpen(getState())) return;
      if (inOverlay(e.target) || document.querySelector(OVERLAY)) return;
      const t = e.target as Element | null;
      if (t?.closest?.("input, textarea, select, [contenteditable]") && box.current?.contains(t)) return;
      close();
      head.current?.focus();
    };
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (box.current?.contains(t) || inOverlay(t)) return;
      close();
    };
    window.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onDown, true);
    };
  }, [open, folder]);

  if (ids.length === 0) return null;
  const page = dockPage(ids.length, size);
  const shown = ids.slice(ids.length - page.shown);
  return (
    <section ref={box} class={`dock${open ? " is-open" : ""}`} aria-label="Resultados de herramientas">
      <button ref={head} class="dock__head" aria-expanded={open} onClick={() => setOpen(folder, !open)}>
        Resultados <span class="tag">{ids.length}</span>
      </button>
      {open && (
        <div class="dock__sheet">
          <header class="dock__bar">
            <h2>Resultados de herramientas</h2>
            <button class="btn btn--icon" aria-label="Cerrar los resultados" title="Cerrar (Esc)" onClick={() => setOpen(folder, false)}>
              <Icon name="close" size={14} />
            </button>
          </header>
          <div ref={list} class="dock__list">
            {page.m > 0 && (
              <button class="btn dock__more" onClick={() => setSize(size + PAGE)}>
                {`Mostrar ${page.k} anteriores (quedan ${page.m})`}
              </button>
            )}
            {shown.map((id, i) => (
              <DockCard key={id} id={id} recent={i >= shown.length - 3} flash={flash === id} />
            ))}
          </div>
        </div>
      )}
    </section>
  );
}
