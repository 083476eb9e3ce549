// Looks at the window as a person does: text drawn over text, text cut by its box or the
// window, controls out of reach, and two controls in one spot. `findLayoutFaults` runs in the
// page (through Session.run) and answers one sentence per fault, naming both elements.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { BIN } from "./support.mjs";

// Where the screenshots go: beside the program under test, unless TEVASK_E2E_SCREENS names a folder.
export const SCREENS_DIR = process.env.TEVASK_E2E_SCREENS || join(dirname(BIN), "e2e-screens");

export function saveScreenshot(base64, ...parts) {
  const file = join(SCREENS_DIR, ...parts) + ".png";
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, Buffer.from(base64, "base64"));
  return file;
}

// Runs in the page: no closure over this module.
export function findLayoutFaults() {
  const vw = innerWidth;
  const vh = innerHeight;
  const SLACK = 1.5;
  const FOCUSABLE = 'button:not([disabled]), input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), select:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

  const name = (el) => {
    const label = el.getAttribute("aria-label");
    const own = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim();
    const text = (label || own || el.textContent || el.value || el.placeholder || "").trim().replace(/\s+/g, " ").slice(0, 40);
    const cls = typeof el.className === "string" && el.className.trim() ? "." + el.className.trim().split(/\s+/).slice(0, 2).join(".") : "";
    return `<${el.tagName.toLowerCase()}${cls}> «${text}»`;
  };

  // What is drawn: not hidden, not inert, not a leaving copy, not the terminal's own grid.
  const shown = (el) => {
    if (el.closest('[inert], [hidden], [aria-hidden="true"], .is-leaving, .xterm')) return false;
    if (el.checkVisibility && !el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) return false;
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1;
  };

  const scrolls = (el) => {
    const cs = getComputedStyle(el);
    const x = /(auto|scroll)/.test(cs.overflowX) && el.scrollWidth > el.clientWidth + 1;
    const y = /(auto|scroll)/.test(cs.overflowY) && el.scrollHeight > el.clientHeight + 1;
    return x || y;
  };
  const clips = (el) => {
    const cs = getComputedStyle(el);
    return cs.overflowX !== "visible" || cs.overflowY !== "visible";
  };

  // The part of `r` its clipping ancestors let through, and whether one of them scrolls to it.
  function visiblePart(el, r) {
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    let scrolled = false;
    let ellipsis = false;
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      if (getComputedStyle(a).textOverflow === "ellipsis") ellipsis = true;
      if (!clips(a)) continue;
      if (scrolls(a)) scrolled = true;
      const c = a.getBoundingClientRect();
      box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) };
    }
    return { box, scrolled, ellipsis };
  }

  // The rectangles of an element's own text, one per line of each text node.
  function ownTextRects(el) {
    const range = document.createRange();
    const out = [];
    for (const n of el.childNodes) {
      if (n.nodeType !== 3 || !n.textContent.trim()) continue;
      range.selectNodeContents(n);
      for (const r of range.getClientRects()) if (r.width >= 1 && r.height >= 1) out.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    }
    return out;
  }
  const union = (rects) =>
    rects.reduce((u, r) => ({ left: Math.min(u.left, r.left), top: Math.min(u.top, r.top), right: Math.max(u.right, r.right), bottom: Math.max(u.bottom, r.bottom) }));
  const clip = (r, box) => ({ left: Math.max(r.left, box.left), top: Math.max(r.top, box.top), right: Math.min(r.right, box.right), bottom: Math.min(r.bottom, box.bottom) });

  // Whether `el` is what the pointer meets at (x, y): nothing drawn above it there.
  const onTop = (el, x, y) => {
    if (x < 0 || y < 0 || x >= vw || y >= vh) return false;
    const hit = document.elementFromPoint(x, y);
    return !!hit && (hit === el || el.contains(hit) || hit.contains(el));
  };

  const faults = [];
  const texts = [];
  for (const el of document.body.querySelectorAll("*")) {
    if (/^(SCRIPT|STYLE|TEMPLATE|svg|path)$/i.test(el.tagName) || !shown(el)) continue;
    const lines = ownTextRects(el);
    if (lines.length === 0) continue;
    const rect = union(lines);
    const cs = getComputedStyle(el);
    const { box, scrolled, ellipsis } = visiblePart(el, rect);
    const cut = box.right < rect.right - SLACK || box.bottom < rect.bottom - SLACK || box.left > rect.left + SLACK || box.top > rect.top + SLACK;
    const ends = ellipsis || cs.textOverflow === "ellipsis" || cs.webkitLineClamp !== "none";
    if (cut && !scrolled && !ends && box.right > box.left && box.bottom > box.top) faults.push(`texto cortado: ${name(el)}`);
    const offscreen = rect.right > vw + SLACK || rect.bottom > vh + SLACK || rect.left < -SLACK || rect.top < -SLACK;
    if (offscreen && !scrolled && !ends && !cut) faults.push(`texto fuera de la ventana: ${name(el)}`);
    // The element's own box cuts its text: wider or taller than it, with no ellipsis.
    if (/(hidden|clip)/.test(cs.overflowX) && el.scrollWidth > el.clientWidth + 1 && cs.textOverflow !== "ellipsis" && !scrolls(el))
      faults.push(`texto cortado por su caja: ${name(el)}`);
    const cx = (Math.max(box.left, 0) + Math.min(box.right, vw)) / 2;
    const cy = (Math.max(box.top, 0) + Math.min(box.bottom, vh)) / 2;
    // An element that clips its own overflow (an ellipsis) draws its text inside its own box only.
    const own = clips(el) ? el.getBoundingClientRect() : box;
    if (box.right > box.left && box.bottom > box.top && onTop(el, cx, cy)) texts.push({ el, lines: lines.map((r) => clip(clip(r, box), own)) });
  }

  const meet = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 2 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 2;
  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      if (texts[i].lines.some((a) => texts[j].lines.some((b) => meet(a, b)))) faults.push(`texto sobre texto: ${name(texts[i].el)} y ${name(texts[j].el)}`);
    }
  }

  const controls = [];
  for (const el of document.body.querySelectorAll(FOCUSABLE)) {
    // A skip link waits outside the window until it has the focus.
    if (!shown(el) || el.closest(".xterm") || el.matches(".skip-link:not(:focus)")) continue;
    const r = el.getBoundingClientRect();
    const { box, scrolled } = visiblePart(el, r);
    const outside = r.right > vw + SLACK || r.bottom > vh + SLACK || r.left < -SLACK || r.top < -SLACK;
    const clipped = box.right < r.right - SLACK || box.bottom < r.bottom - SLACK || box.left > r.left + SLACK || box.top > r.top + SLACK;
    if ((outside || clipped) && !scrolled) faults.push(`control fuera de alcance: ${name(el)}`);
    // One scrolled out of its box is reached by scrolling: the spot it takes is its visible part.
    const cx = (r.left + r.right) / 2;
    const cy = (r.top + r.bottom) / 2;
    if (!(cx > box.left && cx < box.right && cy > box.top && cy < box.bottom)) continue;
    // What takes a click at its centre: itself, or something of its own box (a scrollbar drawn
    // over it); anything else is a layer above, which covers the whole page.
    const hit = cx >= 0 && cy >= 0 && cx < vw && cy < vh ? document.elementFromPoint(cx, cy) : null;
    if (hit && hit !== el && !el.contains(hit) && hit.contains(el)) faults.push(`control tapado por ${name(hit)}: ${name(el)}`);
    if (onTop(el, cx, cy)) controls.push({ el, r: box, cx, cy });
  }
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      const p = controls[i];
      const q = controls[j];
      if (p.el.contains(q.el) || q.el.contains(p.el)) continue;
      const inside = (c, r) => c.cx > r.left && c.cx < r.right && c.cy > r.top && c.cy < r.bottom;
      if (inside(p, q.r) || inside(q, p.r)) faults.push(`dos controles en un sitio: ${name(p.el)} y ${name(q.el)}`);
    }
  }
  return [...new Set(faults)];
}
