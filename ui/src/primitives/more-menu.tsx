// The "Más" button of a run row or a terminal card and its floating menu.

import { useEffect, useRef, useState } from "preact/hooks";
import { usePopoverPlacement } from "./placement";
import { Portal } from "./portal";
import { firstEnabled, lastEnabled, listKeyTarget } from "./roving";

export interface MoreItem {
  label: string;
  icon?: string;
  run: () => void;
  checked?: boolean;
  disabled?: boolean;
}

export function MoreMenu({ name, items, buttonClass = "btn btn--icon" }: { name: string; items: MoreItem[]; buttonClass?: string }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  const menu = useRef<HTMLDivElement | null>(null);
  const entries = useRef<(HTMLButtonElement | null)[]>([]);
  const place = usePopoverPlacement(open, button.current, "end", 4);
  const disabled = items.map((i) => !!i.disabled);

  // The menu is hidden until it has been placed, and a hidden element cannot take the focus.
  const shown = open && place.style.visibility !== "hidden";
  useEffect(() => {
    if (shown) entries.current[firstEnabled(disabled)]?.focus();
  }, [shown]);

  useEffect(() => {
    if (!open) return;
    const outside = (t: EventTarget | null) => !(t instanceof Node && (menu.current?.contains(t) || button.current?.contains(t)));
    const onDown = (e: Event) => outside(e.target) && setOpen(false);
    const onScroll = (e: Event) => outside(e.target) && setOpen(false);
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [open]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
      return;
    }
    if (e.key === "Tab") return setOpen(false);
    const current = entries.current.indexOf(document.activeElement as HTMLButtonElement);
    const next = e.key === "Home" ? firstEnabled(disabled) : e.key === "End" ? lastEnabled(disabled) : listKeyTarget(e.key, disabled, current);
    if (next === null || next < 0) return;
    e.preventDefault();
    entries.current[next]?.focus();
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        class={buttonClass}
        aria-label={`Más acciones de ${name}`}
        title="Más"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        ⋯
      </button>
      {open && (
        <Portal>
          <div
            ref={(el) => {
              menu.current = el;
              place.ref(el);
            }}
            class={`popover menu${place.up ? " is-up" : ""}`}
            role="menu"
            aria-label={`Más acciones de ${name}`}
            style={place.style}
            onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
          >
            {items.map((item, i) => (
              <button
                key={item.label}
                ref={(el) => {
                  entries.current[i] = el;
                }}
                type="button"
                role={item.checked === undefined ? "menuitem" : "menuitemcheckbox"}
                aria-checked={item.checked === undefined ? undefined : item.checked}
                class="menu__item"
                disabled={item.disabled}
                tabIndex={-1}
                onClick={() => {
                  setOpen(false);
                  item.run();
                }}
              >
                {item.label}
              </button>
            ))}
          </div>
        </Portal>
      )}
    </>
  );
}
