import { useLayoutEffect, useRef } from "preact/hooks";

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), a[href], [tabindex]';

function laidOut(el: HTMLElement): boolean {
  if (el.closest("[hidden], [inert]")) return false;
  const check = (el as HTMLElement & { checkVisibility?: (o?: object) => boolean }).checkVisibility;
  if (typeof check === "function") return check.call(el, { visibilityProperty: true });
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === "none") return false;
    if (node === el && style.visibility === "hidden") return false;
  }
  return true;
}

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.getAttribute("tabindex") !== "-1" && laidOut(el),
  );
}

// Where Tab (or Shift+Tab) goes from `current` among `list`: wrapping inside, and from outside
// the dialog to its first (or last) element.
export function nextTrapFocus<T>(list: readonly T[], current: T | null, back: boolean): T | null {
  if (list.length === 0) return null;
  const i = current === null ? -1 : list.indexOf(current);
  if (i < 0) return back ? list[list.length - 1] : list[0];
  return list[(i + (back ? -1 : 1) + list.length) % list.length];
}

interface TrapEntry {
  container: () => HTMLElement | null;
  onClose: () => void;
}

// One stack for the whole page: a dialog opened from a dialog takes the keys, and gives them back
// when it closes. The focus returns only when the last one closes.
const stack: TrapEntry[] = [];
let returnTo: Element | null = null;

export function trapStackDepth(): number {
  return stack.length;
}

function onKeyDown(e: KeyboardEvent) {
  const top = stack[stack.length - 1];
  const container = top?.container();
  if (!top || !container) return;
  if (e.key === "Escape") {
    if (e.defaultPrevented) return;
    e.preventDefault();
    top.onClose();
    return;
  }
  if (e.key !== "Tab") return;
  const list = focusableIn(container);
  e.preventDefault();
  const active = document.activeElement as HTMLElement | null;
  const current = active && container.contains(active) ? active : null;
  // Inside the dialog but on something not in the list (the container itself): start at an end.
  const next = nextTrapFocus(list, current && list.includes(current) ? current : null, e.shiftKey);
  next?.focus();
}

// Whether `target` lies under the top dialog: before its layer in the document and outside it.
// Popovers a dialog opens are portaled after it, so they are never under it.
function beneath(target: EventTarget | null, container: HTMLElement): boolean {
  if (!(target instanceof Node) || container.contains(target)) return false;
  const layer = container.closest(".sheet-backdrop") ?? container;
  if (layer.contains(target)) return false;
  return (layer.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;
}

// A key reaching something under the top dialog (a terminal that kept or took the focus, and
// which would swallow Escape and Tab) still belongs to the dialog: it is taken before that
// element sees it.
function onKeyCapture(e: KeyboardEvent) {
  if (e.key !== "Escape" && e.key !== "Tab") return;
  const top = stack[stack.length - 1];
  const container = top?.container();
  if (!top || !container || !beneath(e.target, container)) return;
  e.preventDefault();
  e.stopPropagation();
  if (e.key === "Escape") top.onClose();
  else nextTrapFocus(focusableIn(container), null, e.shiftKey)?.focus();
}

// A dialog that closes as the next one opens (a search hit opening the history) hands its
// place over: the focus returns where it was before the first one, once the last one closes.
let handover: Element | null = null;

function push(entry: TrapEntry) {
  if (stack.length === 0) {
    returnTo = handover ?? document.activeElement;
    handover = null;
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("keydown", onKeyCapture, true);
  }
  stack.push(entry);
}

function pop(entry: TrapEntry) {
  const i = stack.indexOf(entry);
  if (i >= 0) stack.splice(i, 1);
  if (stack.length > 0) return;
  document.removeEventListener("keydown", onKeyDown);
  window.removeEventListener("keydown", onKeyCapture, true);
  const back = returnTo as HTMLElement | null;
  returnTo = null;
  if (back && back.isConnected && typeof back.focus === "function") back.focus();
  handover = back;
  queueMicrotask(() => (handover = null));
}

// The next frame, or a short timer when frames are held back (a window the compositor does not
// draw, as under a virtual display): the focus must not wait on painting.
export function nextFrame(run: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = requestAnimationFrame(once);
  const timer = setTimeout(once, 50);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export function useFocusTrap(
  open: boolean,
  container: { current: HTMLElement | null },
  onClose: () => void,
  initialFocus?: { current: HTMLElement | null },
): void {
  const close = useRef(onClose);
  close.current = onClose;
  // In the same commit as the render: a dialog closed by this one's opening has just left.
  useLayoutEffect(() => {
    if (!open) return;
    const entry: TrapEntry = { container: () => container.current, onClose: () => close.current() };
    push(entry);
    const cancel = nextFrame(() => {
      if (stack[stack.length - 1] !== entry) return;
      const box = container.current;
      if (!box) return;
      const target = initialFocus?.current ?? focusableIn(box)[0] ?? box;
      if (target === box && !box.hasAttribute("tabindex")) box.setAttribute("tabindex", "-1");
      target.focus();
    });
    return () => {
      cancel();
      pop(entry);
    };
  }, [open]);
}
