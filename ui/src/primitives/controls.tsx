import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "./icons";
import { Portal } from "./portal";
import { usePopoverPlacement } from "./placement";
import { listKeyTarget, firstEnabled, stepEnabled } from "./roving";

// ---------------------------------------------------------------------------------------------
// Selection highlight

export function SelectionThumb({ selector = '[aria-pressed="true"], [aria-checked="true"]', loop = false }: { selector?: string; loop?: boolean }) {
  const ref = useRef<HTMLSpanElement>(null);
  const placedOnce = useRef(false);
  const last = useRef<{ top: number; height: number } | null>(null);

  useLayoutEffect(() => {
    const thumb = ref.current;
    const group = thumb?.parentElement;
    if (!thumb || !group) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const place = () => {
      const target = group.querySelector<HTMLElement>(selector);
      if (!target) {
        thumb.style.opacity = "0";
        return;
      }
      const box = { top: target.offsetTop, left: target.offsetLeft, width: target.offsetWidth, height: target.offsetHeight };
      const apply = () => {
        thumb.style.transform = `translate(${box.left}px, ${box.top}px)`;
        thumb.style.width = `${box.width}px`;
        thumb.style.height = `${box.height}px`;
        thumb.style.opacity = "1";
      };
      const prev = last.current;
      const moved = !!prev && (prev.top !== box.top || thumb.style.width !== `${box.width}px`);
      last.current = { top: box.top, height: box.height };
      if (!placedOnce.current) {
        placedOnce.current = true;
        apply();
        return;
      }
      if (!moved) return apply();
      thumb.classList.add("is-moving");
      clearTimeout(timer);
      // A long jump in a looping list first lands next to the target, then slides the last step.
      if (loop && prev && Math.abs(prev.top - box.top) > group.clientHeight / 2) {
        thumb.classList.remove("is-moving");
        const dir = box.top > prev.top ? -1 : 1;
        thumb.style.transform = `translate(${box.left}px, ${box.top + dir * box.height}px)`;
        void thumb.offsetWidth;
        thumb.classList.add("is-moving");
      }
      apply();
      timer = setTimeout(() => thumb.classList.remove("is-moving"), 450);
    };
    place();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(place) : null;
    observer?.observe(group);
    group.querySelectorAll("button").forEach((b) => observer?.observe(b));
    const mutations = typeof MutationObserver === "function" ? new MutationObserver(place) : null;
    mutations?.observe(group, { subtree: true, attributes: true, attributeFilter: ["aria-pressed", "aria-checked", "aria-selected"] });
    return () => {
      observer?.disconnect();
      mutations?.disconnect();
      clearTimeout(timer);
    };
  }, [selector, loop]);

  return <span ref={ref} class="selection-thumb" aria-hidden="true" />;
}

// ---------------------------------------------------------------------------------------------
// Segmented control: a radio group with one tab stop.

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
  title?: string;
  icon?: string;
  disabled?: boolean;
}

export function Segmented<T extends string>({
  value,
  options,
  onChange,
  label,
  small,
}: {
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange: (value: T) => void;
  label: string;
  small?: boolean;
}) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const index = options.findIndex((o) => o.value === value);
  const disabled = options.map((o) => !!o.disabled);
  const choose = (i: number, focus: boolean) => {
    if (i < 0 || disabled[i]) return;
    onChange(options[i].value);
    if (focus) buttons.current[i]?.focus();
  };
  const onKeyDown = (e: KeyboardEvent, i: number) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    choose(stepEnabled(disabled, i, e.key === "ArrowRight" ? 1 : -1), true);
  };
  // With nothing selected the first enabled option keeps the group reachable by Tab.
  const stop = index >= 0 ? index : firstEnabled(disabled);
  return (
    <div
      class={`segmented${small ? " segmented--small" : ""}`}
      role="radiogroup"
      aria-label={label}
      style={{ "--count": String(options.length), "--index": String(Math.max(0, index)) }}
    >
      <SelectionThumb selector='[aria-checked="true"]' />
      {options.map((o, i) => (
        <button
          key={o.value}
          ref={(el) => {
            buttons.current[i] = el;
          }}
          type="button"
          role="radio"
          class="segmented__option"
          aria-checked={i === index ? "true" : "false"}
          aria-label={o.icon ? o.label : undefined}
          title={o.title}
          disabled={o.disabled}
          tabIndex={i === stop ? 0 : -1}
          onClick={() => choose(i, false)}
          onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent, i)}
        >
          {o.icon ? <Icon name={o.icon} /> : o.label}
        </button>
      ))}
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Closing a floating list on a press or a scroll outside it.

export function useOutsideClose(open: boolean, inside: () => (Node | null)[], scrollInside: () => Node | null, close: () => void) {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const contains = (t: EventTarget | null) => t instanceof Node && inside().some((n) => n?.contains(t));
    const onDown = (e: MouseEvent) => !contains(e.target) && latest.current();
    const onScroll = (e: Event) => {
      const box = scrollInside();
      if (!(e.target instanceof Node && box?.contains(e.target))) latest.current();
    };
    document.addEventListener("mousedown", onDown, true);
    document.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [open]);
}

// ---------------------------------------------------------------------------------------------
// Select

export interface SelectOption<T extends string> {
  value: T;
  label: string;
  hint?: string;
}

export function Select<T extends string>({
  value,
  options,
  onChange,
  onOpen,
  disabled,
  label,
  render,
  optionStyle,
}: {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  onOpen?: () => void;
  disabled?: boolean;
  label: string;
  render?: (value: T) => ComponentChildren;
  optionStyle?: (value: T) => Record<string, string> | undefined;
}) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const items = useRef<(HTMLButtonElement | null)[]>([]);
  const place = usePopoverPlacement(open, button.current, "end", 6);
  const selected = options.find((o) => o.value === value);
  const shown = render ? render(value) : (selected?.label ?? value);
  const text = typeof shown === "string" ? shown : (selected?.label ?? value);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  useOutsideClose(open, () => [button.current, list.current], () => list.current, () => close(false));

  useEffect(() => {
    if (!open) return;
    const i = Math.max(0, options.findIndex((o) => o.value === value));
    const el = items.current[i];
    el?.focus();
    el?.scrollIntoView?.({ block: "nearest" });
  }, [open]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      return close(true);
    }
    if (e.key === "Tab") return close(false);
    const current = items.current.indexOf(document.activeElement as HTMLButtonElement);
    const next = listKeyTarget(e.key, options.map(() => false), current);
    if (next === null || next < 0) return;
    e.preventDefault();
    items.current[next]?.focus();
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        class="select"
        aria-haspopup="listbox"
        aria-expanded={open ? "true" : "false"}
        aria-label={`${label}: ${text}`}
        disabled={disabled}
        onClick={() => {
          if (open) return close(false);
          onOpen?.();
          setOpen(true);
        }}
      >
        <span class="select__value">{shown}</span>
        <Icon name="chevronDown" size={14} />
      </button>
      {open && (
        <Portal>
          <div
            ref={(el) => {
              list.current = el;
              place.ref(el);
            }}
            class={`popover select__list${place.up ? " is-up" : ""}`}
            role="listbox"
            aria-label={label}
            style={place.style}
            onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
          >
            {options.map((o, i) => (
              <button
                key={o.value}
                ref={(el) => {
            items.current[i] = el;
          }}
                type="button"
                role="option"
                class="select__option"
                aria-selected={o.value === value ? "true" : "false"}
                onClick={() => {
                  onChange(o.value);
                  close(true);
                }}
              >
                <span class="select__check">{o.value === value && <Icon name="check" size={14} />}</span>
                <span class="select__label mono" style={optionStyle?.(o.value)}>
                  {o.label}
                </span>
                {o.hint && <span class="tag">{o.hint}</span>}
              </button>
            ))}
          </div>
        </Portal>
      )}
    </>
  );
}

// ---------------------------------------------------------------------------------------------
// Action menu with inline confirmation

export interface MenuItem {
  label: string;
  icon?: string;
  run: () => void;
  destructive?: boolean;
  disabled?: boolean;
  confirm?: string;
}

export function Menu({
  anchor,
  label,
  items,
  onClose,
  trigger,
}: {
  anchor: HTMLElement | { x: number; y: number } | null;
  label: string;
  items: readonly MenuItem[];
  onClose: (returnFocus: boolean) => void;
  trigger?: HTMLElement | null;
}) {
  const box = useRef<HTMLDivElement | null>(null);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const [asking, setAsking] = useState<MenuItem | null>(null);
  const place = usePopoverPlacement(true, anchor, "end", 2);
  const disabled = items.map((i) => !!i.disabled);

  useOutsideClose(true, () => [box.current, trigger ?? null], () => box.current, () => onClose(false));

  // The menu is hidden until it has been placed, and a hidden element cannot take the focus.
  const shown = place.style.visibility !== "hidden";
  useEffect(() => {
    if (!shown) return;
    const target = asking ? box.current?.querySelector<HTMLButtonElement>(".menu__confirm button") : buttons.current[firstEnabled(disabled)];
    target?.focus();
  }, [asking, shown]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      return onClose(true);
    }
    if (e.key === "Tab") return onClose(false);
    if (asking) return;
    const current = buttons.current.indexOf(document.activeElement as HTMLButtonElement);
    const next = listKeyTarget(e.key, disabled, current);
    if (next === null || next < 0) return;
    e.preventDefault();
    buttons.current[next]?.focus();
  };

  const choose = (item: MenuItem) => {
    if (item.disabled) return;
    if (item.confirm) return setAsking(item);
    onClose(false);
    item.run();
  };

  return (
    <Portal>
      <div
        ref={(el) => {
          box.current = el;
          place.ref(el);
        }}
        class={`popover menu${place.up ? " is-up" : ""}`}
        role="menu"
        aria-label={label}
        style={place.style}
        onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
      >
        {asking ? (
          <div class="menu__confirm" role="group">
            <p>{asking.confirm}</p>
            <button
              type="button"
              class="menu__item is-destructive"
              onClick={() => {
                onClose(false);
                asking.run();
              }}
            >
              {asking.label.replace(/…$/, "")}
            </button>
            <button type="button" class="menu__item" onClick={() => setAsking(null)}>
              Cancelar
            </button>
          </div>
        ) : (
          items.map((item, i) => (
            <button
              key={item.label}
              ref={(el) => {
            buttons.current[i] = el;
          }}
              type="button"
              role="menuitem"
              class={`menu__item${item.destructive ? " is-destructive" : ""}`}
              aria-disabled={item.disabled ? "true" : undefined}
              disabled={item.disabled}
              tabIndex={-1}
              onClick={() => choose(item)}
            >
              {item.icon && <Icon name={item.icon} />}
              <span>{item.label}</span>
            </button>
          ))
        )}
      </div>
    </Portal>
  );
}
