import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";

export function Portal({ children, container }: { children: ComponentChildren; container?: Element | null }) {
  return createPortal(children, container ?? document.body);
}
