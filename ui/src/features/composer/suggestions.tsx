// The completion list above the field. It keeps which row the arrow keys highlighted; the field
// asks it through `control` to move that row and for the item to apply, and points its
// `aria-activedescendant` at the row's id.

import { useEffect, useState } from "preact/hooks";
import type { CompletionItem } from "../../lib/types";
import { highlightMatch, kindLabel } from "./logic";

export interface SuggestionControl {
  // Moves the highlighted row (wrapping); false when the list is not shown.
  move(down: boolean): boolean;
  // The item the arrow keys highlighted, if any.
  chosen(): CompletionItem | null;
}

export function suggestionsId(pane: number): string {
  return `composer-suggestions-${pane}`;
}

export function optionId(pane: number, index: number): string {
  return `${suggestionsId(pane)}-${index}`;
}

function Highlighted({ label, token }: { label: string; token: string }) {
  const ranges = highlightMatch(label, token);
  if (ranges.length === 0) return <>{label}</>;
  const out = [];
  let at = 0;
  for (const [a, b] of ranges) {
    if (a > at) out.push(label.slice(at, a));
    out.push(<mark key={a}>{label.slice(a, b)}</mark>);
    at = b;
  }
  out.push(label.slice(at));
  return <>{out}</>;
}

export function Suggestions({
  pane,
  items,
  token,
  shown,
  cycled,
  control,
  onActive,
  onPick,
}: {
  pane: number;
  items: CompletionItem[];
  token: string;
  shown: boolean;
  // The row a Tab cycle stands on; it wins over the arrow keys' row.
  cycled: number | null;
  control: { current: SuggestionControl | null };
  onActive: (id: string | null) => void;
  onPick: (item: CompletionItem) => void;
}) {
  // No row until an arrow key chooses one; a new list starts without one again.
  const [arrowed, setArrowed] = useState<number | null>(null);
  useEffect(() => setArrowed(null), [items]);
  const active = cycled ?? arrowed;

  control.current = {
    move: (down) => {
      if (!shown || items.length === 0) return false;
      const n = items.length;
      const from = active ?? (down ? -1 : 0);
      setArrowed((from + (down ? 1 : -1) + n) % n);
      return true;
    },
    chosen: () => (shown && arrowed !== null && cycled === null ? (items[arrowed] ?? null) : null),
  };

  const activeId = shown && active !== null && active < items.length ? optionId(pane, active) : null;
  useEffect(() => onActive(activeId), [activeId]);

  if (!shown) return null;
  return (
    <ul class="composer__suggestions" id={suggestionsId(pane)} role="listbox" aria-label="Sugerencias">
      {items.map((item, i) => (
        <li
          key={`${item.insert}-${i}`}
          id={optionId(pane, i)}
          role="option"
          aria-selected={active === i}
          onPointerDown={(e) => {
            e.preventDefault();
            onPick(item);
          }}
        >
          <span class="composer__label">
            <Highlighted label={item.label} token={token} />
          </span>
          {item.detail && <span class="composer__detail">{item.detail}</span>}
          <span class="composer__kind">{kindLabel(item.kind)}</span>
        </li>
      ))}
    </ul>
  );
}
