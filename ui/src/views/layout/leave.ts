// Overlays animate out after the view has removed them: an inert copy takes the old place, plays
// the leaving animation and goes. The copy is never focusable or read aloud, and carries no ids,
// so nothing can find it instead of the live element.
export const OVERLAYS = [".sheet-backdrop", ".popover", ".toast", ".ai-dock__sheet", ".tools"] as const;
const SELECTOR = OVERLAYS.join(", ");
export const LEAVE_LIMIT_MS = 450;

function overlayClass(el: Element): string | null {
  for (const s of OVERLAYS) if (el.matches(s)) return s.slice(1);
  return null;
}

function reducedMotionQuery(): { matches: boolean } {
  try {
    return (typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)")) || { matches: false };
  } catch {
    return { matches: false };
  }
}

// The copy's fields show what the person last saw in them.
function copyFormValues(from: Element, to: Element) {
  const a = from.querySelectorAll("input, textarea, select");
  const b = to.querySelectorAll("input, textarea, select");
  a.forEach((src, i) => {
    const dst = b[i];
    if (src instanceof HTMLInputElement && dst instanceof HTMLInputElement) {
      // A typed key stays in its own field only (a clone takes the value too): the copy shows
      // the field empty.
      dst.value = src.type === "password" ? "" : src.value;
      dst.checked = src.checked;
    } else if (src instanceof HTMLTextAreaElement && dst instanceof HTMLTextAreaElement) {
      dst.value = src.value;
    } else if (src instanceof HTMLSelectElement && dst instanceof HTMLSelectElement) {
      dst.selectedIndex = src.selectedIndex;
    }
  });
}

export function makeLeavingCopy(el: Element): HTMLElement {
  const copy = el.cloneNode(true) as HTMLElement;
  copy.removeAttribute("id");
  copy.querySelectorAll("[id]").forEach((n) => n.removeAttribute("id"));
  copyFormValues(el, copy);
  copy.classList.add("is-leaving");
  copy.setAttribute("aria-hidden", "true");
  copy.setAttribute("inert", "");
  (copy as HTMLElement & { inert?: boolean }).inert = true;
  return copy;
}

export function armLeaveAnimation(root: Node = document.body): () => void {
  // Removed elements lose their scroll offsets, so the last one seen is kept per element.
  const scrolls = new WeakMap<Element, { top: number; left: number }>();
  const onScroll = (e: Event) => {
    const t = e.target;
    if (t instanceof Element) scrolls.set(t, { top: t.scrollTop, left: t.scrollLeft });
  };
  document.addEventListener("scroll", onScroll, true);

  const restoreScrolls = (from: Element, to: Element) => {
    const a = [from, ...from.querySelectorAll("*")];
    const b = [to, ...to.querySelectorAll("*")];
    a.forEach((src, i) => {
      const seen = scrolls.get(src);
      const dst = b[i];
      if (seen && dst) {
        dst.scrollTop = seen.top;
        dst.scrollLeft = seen.left;
      }
    });
  };

  // One query for the page's life: the observer sees every change of the document (the terminal's
  // rows included), so it must stay cheap.
  const reduced = reducedMotionQuery();
  const observer = new MutationObserver((records) => {
    if (reduced.matches) return;
    for (const record of records) {
      const parent = record.target;
      if (!(parent instanceof Element) || !parent.isConnected) continue;
      record.removedNodes.forEach((node) => {
        if (!(node instanceof Element) || node.classList.contains("is-leaving") || !node.matches(SELECTOR)) return;
        const cls = overlayClass(node);
        // Replaced by a new element of the same kind: the new one is the change, not a leave.
        const replaced =
          cls !== null &&
          [...parent.children].some((c) => c !== node && c.classList.contains(cls) && !c.classList.contains("is-leaving"));
        if (replaced) return;
        const copy = makeLeavingCopy(node);
        const before = record.nextSibling && record.nextSibling.parentNode === parent ? record.nextSibling : null;
        parent.insertBefore(copy, before);
        restoreScrolls(node, copy);
        let timer: ReturnType<typeof setTimeout> | undefined;
        const done = () => {
          clearTimeout(timer);
          copy.remove();
        };
        copy.addEventListener("animationend", (e) => e.target === copy && done());
        timer = setTimeout(done, LEAVE_LIMIT_MS);
      });
    }
  });
  observer.observe(root, { childList: true, subtree: true });
  return () => {
    observer.disconnect();
    document.removeEventListener("scroll", onScroll, true);
  };
}
