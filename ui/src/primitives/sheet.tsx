import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useFocusTrap } from "./focus-trap";
import { Icon } from "./icons";
import { Portal } from "./portal";

// A modal sheet over a backdrop: traps the focus, Escape and the backdrop close it.
export function Sheet({
  title,
  onClose,
  children,
  class: cls = "",
  role = "dialog",
  initialFocus,
  head,
  closeText,
}: {
  title: string;
  onClose: () => void;
  children?: ComponentChildren;
  class?: string;
  role?: "dialog" | "alertdialog";
  initialFocus?: { current: HTMLElement | null };
  // A header of the sheet's own (its buttons around the title) instead of the title and "Cerrar".
  head?: ComponentChildren;
  // A close button with this visible text instead of the cross.
  closeText?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(true, box, onClose, initialFocus);
  return (
    <Portal>
      <div class="sheet-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
        <div ref={box} class={`sheet ${cls}`} role={role} aria-modal="true" aria-label={title}>
          <header class="sheet__head">
            {head ?? (
              <>
                <h2>{title}</h2>
                {closeText ? (
                  <button type="button" class="btn" onClick={onClose}>
                    {closeText}
                  </button>
                ) : (
                  <button type="button" class="sheet__close" aria-label="Cerrar" onClick={onClose}>
                    <Icon name="close" size={14} />
                  </button>
                )}
              </>
            )}
          </header>
          <div class="sheet__body">{children}</div>
        </div>
      </div>
    </Portal>
  );
}
