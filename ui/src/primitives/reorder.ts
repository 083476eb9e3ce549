// Row reordering: the arithmetic apart from the pointer plumbing, so each rule is testable alone.
import { useEffect, useRef, useState } from "preact/hooks";
import { setState } from "../lib/store";

export const DRAG_START = 5;
export const BESIDE_GAP = 8;
export const SCROLL_EDGE = 24;
export const SCROLL_STEP = 12;

export function startsDrag(dx: number, dy: number, beside: boolean): boolean {
  return Math.abs(dy) >= DRAG_START || (beside && Math.abs(dx) >= DRAG_START);
}

export function isBesideDrop(x: number, sidebarRight: number): boolean {
  return x > sidebarRight + BESIDE_GAP;
}

export function scrollStep(y: number, top: number, bottom: number): number {
  if (y < top + SCROLL_EDGE) return -SCROLL_STEP;
  if (y > bottom - SCROLL_EDGE) return SCROLL_STEP;
  return 0;
}

// The first row whose vertical middle is below the pointer, or the end of the list.
export function dropTarget(middles: readonly number[], y: number): number {
  const i = middles.findIndex((m) => m > y);
  return i < 0 ? middles.length : i;
}

export function finalIndex(from: number, target: number): number {
  return target > from ? target - 1 : target;
}

// The row that shows where the drop lands; none when the row would stay where it is.
export function dropMark(from: number, target: number, n: number): { row: number; after: boolean } | null {
  if (target === from || target === from + 1) return null;
  return target >= n ? { row: n - 1, after: true } : { row: target, after: false };
}

export function keyMove(index: number, n: number, key: string): number | null {
  const to = key === "ArrowUp" ? index - 1 : key === "ArrowDown" ? index + 1 : -1;
  return to >= 0 && to < n && to !== index ? to : null;
}

interface Drag {
  from: number;
  x: number;
  y: number;
  active: boolean;
  target: number;
  beside: boolean;
}

export interface RowHandlers {
  class: string;
  onPointerDown: (e: PointerEvent) => void;
  onKeyDown: (e: KeyboardEvent) => void;
}

// Rows are the list's elements marked `data-row`; their trailing controls carry
// `data-no-reorder` so that a press there never starts a drag.
export function useReorder(
  n: number,
  move: (from: number, to: number) => void,
  dropBeside?: (index: number) => void,
): { listRef: { current: HTMLElement | null }; row: (i: number) => RowHandlers; onClickCapture: (e: Event) => void } {
  const listRef = useRef<HTMLElement | null>(null);
  const drag = useRef<Drag | null>(null);
  const swallow = useRef(false);
  const off = useRef<(() => void) | null>(null);
  const [, paint] = useState(0);
  const latest = useRef({ n, move, dropBeside });
  latest.current = { n, move, dropBeside };

  const end = (commit: boolean) => {
    const d = drag.current;
    off.current?.();
    off.current = null;
    drag.current = null;
    if (!d) return;
    if (d.active) {
      document.documentElement.classList.remove("is-reordering");
      if (d.beside) setState({ splitDrop: false });
      // The click that ends a drag is not a press on the row; a release elsewhere makes none.
      swallow.current = true;
      setTimeout(() => (swallow.current = false), 0);
      paint((x) => x + 1);
      if (!commit) return;
      const { move: mv, dropBeside: beside } = latest.current;
      if (d.beside) beside?.(d.from);
      else {
        const to = finalIndex(d.from, d.target);
        if (to !== d.from) mv(d.from, to);
      }
    }
  };

  // A list that goes away mid-drag leaves no mark on the document.
  useEffect(() => () => end(false), []);

  const onMove = (e: PointerEvent) => {
    const d = drag.current;
    const list = listRef.current;
    if (!d || !list) return;
    const withBeside = !!latest.current.dropBeside;
    if (!d.active) {
      if (!startsDrag(e.clientX - d.x, e.clientY - d.y, withBeside)) return;
      d.active = true;
      document.documentElement.classList.add("is-reordering");
    }
    const bar = list.closest(".sidebar") ?? list;
    const beside = withBeside && isBesideDrop(e.clientX, bar.getBoundingClientRect().right);
    if (beside !== d.beside) setState({ splitDrop: beside });
    d.beside = beside;
    if (beside) d.target = d.from;
    else {
      const box = list.getBoundingClientRect();
      const step = scrollStep(e.clientY, box.top, box.bottom);
      if (step) list.scrollTop += step;
      const rows = [...list.querySelectorAll<HTMLElement>("[data-row]")];
      d.target = dropTarget(
        rows.map((r) => {
          const b = r.getBoundingClientRect();
          return b.top + b.height / 2;
        }),
        e.clientY,
      );
    }
    paint((x) => x + 1);
  };

  const row = (i: number): RowHandlers => {
    const d = drag.current;
    const mark = d?.active && !d.beside ? dropMark(d.from, d.target, n) : null;
    const cls = [
      d?.active && d.from === i ? "is-dragging" : "",
      mark?.row === i ? (mark.after ? "is-drop-after" : "is-drop-before") : "",
    ]
      .filter(Boolean)
      .join(" ");
    return {
      class: cls,
      onPointerDown: (e) => {
        if (e.button !== 0 || (e.target as Element).closest?.("[data-no-reorder]")) return;
        if (latest.current.n < 2 && !latest.current.dropBeside) return;
        end(false);
        drag.current = { from: i, x: e.clientX, y: e.clientY, active: false, target: i, beside: false };
        const cancel = () => end(false);
        const on: [string, EventListener][] = [
          ["pointermove", onMove as EventListener],
          ["pointerup", () => end(true)],
          ["pointercancel", cancel],
          ["blur", cancel],
          ["keydown", ((k: KeyboardEvent) => k.key === "Escape" && cancel()) as EventListener],
        ];
        for (const [type, fn] of on) window.addEventListener(type, fn);
        off.current = () => {
          for (const [type, fn] of on) window.removeEventListener(type, fn);
        };
      },
      onKeyDown: (e) => {
        if (!e.altKey || (e.target as Element).closest?.("[data-no-reorder]")) return;
        const to = keyMove(i, latest.current.n, e.key);
        if (e.key === "ArrowUp" || e.key === "ArrowDown") e.preventDefault();
        if (to !== null) latest.current.move(i, to);
      },
    };
  };

  const onClickCapture = (e: Event) => {
    if (!swallow.current) return;
    swallow.current = false;
    e.stopPropagation();
    e.preventDefault();
  };

  return { listRef, row, onClickCapture };
}
