import { useLayoutEffect, useState } from "preact/hooks";

export type Align = "start" | "end";
export type Prefer = "below" | "above";

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface Placement {
  top: number;
  left: number;
  maxHeight: number;
  up: boolean;
}

// Kept 8px inside the window on every side.
const MARGIN = 8;

export function placePopover(
  viewport: { width: number; height: number },
  anchor: Box,
  size: { width: number; height: number },
  align: Align = "start",
  gap = 4,
  prefer: Prefer = "below",
): Placement {
  const below = viewport.height - anchor.bottom - gap - MARGIN;
  const above = anchor.top - gap - MARGIN;
  const up =
    prefer === "above"
      ? above >= Math.min(size.height, 240) || above > below
      : size.height > below && above > below;
  const maxHeight = Math.max(120, up ? above : below);
  const shown = Math.min(size.height, maxHeight);
  const top = up
    ? Math.max(MARGIN, anchor.top - gap - shown)
    : Math.min(anchor.bottom + gap, Math.max(MARGIN, viewport.height - shown - MARGIN));
  const wanted = align === "end" ? anchor.right - size.width : anchor.left;
  const left = Math.max(MARGIN, Math.min(wanted, viewport.width - size.width - MARGIN));
  return { top, left, maxHeight, up };
}

export type Anchor = HTMLElement | { x: number; y: number } | null | undefined;

function anchorBox(anchor: Anchor): Box | null {
  if (!anchor) return null;
  if ("getBoundingClientRect" in anchor) {
    const r = anchor.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
  }
  return { top: anchor.y, bottom: anchor.y, left: anchor.x, right: anchor.x };
}

export interface PopoverPlacement {
  ref: (el: HTMLElement | null) => void;
  style: Record<string, string | number>;
  up: boolean;
}

// Fixed positioning next to an anchor; hidden until it has been measured once.
export function usePopoverPlacement(
  open: boolean,
  anchor: Anchor,
  align: Align = "start",
  gap = 4,
  prefer: Prefer = "below",
): PopoverPlacement {
  const [el, setEl] = useState<HTMLElement | null>(null);
  const [placed, setPlaced] = useState<Placement | null>(null);

  useLayoutEffect(() => {
    if (!open || !el) {
      setPlaced(null);
      return;
    }
    const measure = () => {
      const box = anchorBox(anchor);
      if (!box) return setPlaced(null);
      const next = placePopover(
        { width: window.innerWidth, height: window.innerHeight },
        box,
        { width: el.offsetWidth, height: el.scrollHeight || el.offsetHeight },
        align,
        gap,
        prefer,
      );
      setPlaced((prev) =>
        prev && prev.top === next.top && prev.left === next.left && prev.maxHeight === next.maxHeight && prev.up === next.up
          ? prev
          : next,
      );
    };
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => {
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [open, el, anchor, align, gap, prefer]);

  const style: Record<string, string | number> = placed
    ? { position: "fixed", top: `${placed.top}px`, left: `${placed.left}px`, maxHeight: `${placed.maxHeight}px` }
    : { position: "fixed", top: "0px", left: "0px", visibility: "hidden" };
  return { ref: setEl, style, up: placed?.up ?? false };
}
