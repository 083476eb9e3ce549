// A sidebar row: its content, and a trailing button that opens its menu (or runs its one icon
// action); a right click opens the same menu at the pointer. The sessions and the saved commands
// share it, with the row reordering.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { useStore } from "../lib/store";
import { Menu, type MenuItem } from "./controls";
import { Icon } from "./icons";
import type { RowHandlers } from "./reorder";

type Anchor = HTMLElement | { x: number; y: number };

export function SidebarRow({
  children,
  label,
  items,
  reorder,
  action,
  class: cls = "",
}: {
  children: ComponentChildren;
  label: string;
  items: () => MenuItem[];
  reorder?: RowHandlers;
  action?: { label: string; icon: string; run: () => void };
  class?: string;
}) {
  const [menu, setMenu] = useState<{ at: Anchor; items: MenuItem[] } | null>(null);
  const trail = useRef<HTMLButtonElement>(null);
  const open = useStore((s) => s.sidebarOpen);
  useEffect(() => {
    if (!open) setMenu(null);
  }, [open]);
  const show = (at: Anchor | null) => setMenu(at ? { at, items: items() } : null);
  return (
    <div
      class={`srow ${cls} ${reorder?.class ?? ""}`}
      data-row={reorder ? "" : undefined}
      onPointerDown={reorder?.onPointerDown as never}
      onKeyDown={reorder?.onKeyDown as never}
      onContextMenu={(e) => {
        e.preventDefault();
        show(e.clientX || e.clientY ? { x: e.clientX, y: e.clientY } : trail.current);
      }}
    >
      {children}
      <span class="srow__trail" data-no-reorder="">
        {action ? (
          <button ref={trail} class="srow__btn" aria-label={action.label} title={action.label} onClick={action.run}>
            <Icon name={action.icon} size={14} />
          </button>
        ) : (
          <button
            ref={trail}
           
            class="srow__btn"
            aria-label={label}
            aria-haspopup="menu"
            aria-expanded={menu ? "true" : "false"}
            onClick={() => show(menu ? null : trail.current)}
          >
            ···
          </button>
        )}
      </span>
      {menu && (
        <Menu
          anchor={menu.at}
          label={label}
          items={menu.items}
          trigger={trail.current}
          onClose={(back) => {
            setMenu(null);
            if (back) trail.current?.focus();
          }}
        />
      )}
    </div>
  );
}
