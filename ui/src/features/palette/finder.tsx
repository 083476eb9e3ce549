// The dialog the palette and the search share: a field over a list that the arrows move
// through, Enter chooses from and the field keeps the focus of. The focus trap remembers where the
// focus was and gives it back when the last dialog closes.

import { Component, type ComponentChildren } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import { Icon, Portal, useFocusTrap } from "../../primitives";

export function Finder<T>({
  title,
  placeholder,
  inputLabel,
  class: cls,
  query,
  onQuery,
  items,
  itemKey,
  render,
  onChoose,
  onClose,
  children,
}: {
  title: string;
  placeholder: string;
  inputLabel: string;
  class: string;
  query: string;
  onQuery: (q: string) => void;
  items: readonly T[];
  itemKey: (item: T) => string;
  render: (item: T) => ComponentChildren;
  onChoose: (item: T) => void;
  onClose: () => void;
  // What shows instead of the list, or below it.
  children?: ComponentChildren;
}) {
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // The selection belongs to the query it was made for: a new query starts at the first entry.
  const [chosen, setChosen] = useState({ query, index: 0 });
  const setSelected = (index: number) => setChosen({ query, index });
  const id = useId().replace(/[^A-Za-z0-9_-]/g, "");
  useFocusTrap(true, box, onClose, input);

  const at = Math.min(chosen.query === query ? chosen.index : 0, items.length - 1);
  // Rows that did not draw again still call these: they read the current list and query.
  const live = useRef({ at, items, query, onChoose });
  live.current = { at, items, query, onChoose };
  const rowActions = useRef({
    hover: (i: number) => {
      const l = live.current;
      if (i !== l.at) setChosen({ query: l.query, index: i });
    },
    pick: (i: number) => {
      const l = live.current;
      if (l.items[i] !== undefined) l.onChoose(l.items[i]);
    },
  }).current;
  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ block: "nearest" });
  }, [at, items]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setSelected(Math.max(0, Math.min(items.length - 1, at + (e.key === "ArrowDown" ? 1 : -1))));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (at >= 0 && items[at] !== undefined) onChoose(items[at]);
    } else if (e.key === "Tab") {
      e.preventDefault();
      e.stopPropagation();
    } else if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <Portal>
      <div class="sheet-backdrop finder-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
        <div ref={box} class={`sheet finder ${cls}`} role="dialog" aria-modal="true" aria-label={title}>
          <div class="finder__field">
            <Icon name="search" />
            <input
              ref={input}
              type="text"
              role="combobox"
              aria-expanded={items.length > 0 ? "true" : "false"}
              aria-controls={`${id}-list`}
              aria-activedescendant={at >= 0 && items[at] !== undefined ? `${id}-${at}` : undefined}
              aria-autocomplete="list"
              spellcheck={false}
              autocomplete="off"
              placeholder={placeholder}
              aria-label={inputLabel}
              value={query}
              onInput={(e) => onQuery(e.currentTarget.value)}
              onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
            />
          </div>
          {items.length > 0 && (
            <ul ref={list} id={`${id}-list`} class="finder__list" role="listbox" aria-label={title}>
              {items.map((item, i) => (
                <Row key={itemKey(item)} id={`${id}-${i}`} index={i} item={item} selected={i === at} render={render} actions={rowActions} />
              ))}
            </ul>
          )}
          {children}
        </div>
      </div>
    </Portal>
  );
}

interface RowProps<T> {
  id: string;
  index: number;
  item: T;
  selected: boolean;
  render: (item: T) => ComponentChildren;
  actions: { hover: (i: number) => void; pick: (i: number) => void };
}

// A row draws again only when its entry, its place or its selection changed: a keystroke that
// keeps most of a long list leaves those rows alone.
class Row<T> extends Component<RowProps<T>> {
  shouldComponentUpdate(next: RowProps<T>): boolean {
    const p = this.props;
    return next.item !== p.item || next.selected !== p.selected || next.index !== p.index;
  }

  render({ id, item, selected, render }: RowProps<T>) {
    return (
      <li
        id={id}
        role="option"
        class={`finder__item${selected ? " is-selected" : ""}`}
        aria-selected={selected ? "true" : "false"}
        onMouseMove={() => this.props.actions.hover(this.props.index)}
        onMouseDown={(e) => {
          e.preventDefault();
          this.props.actions.pick(this.props.index);
        }}
      >
        {render(item)}
      </li>
    );
  }
}
