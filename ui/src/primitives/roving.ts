import { useRef } from "preact/hooks";

// Moving through a list where some entries are disabled: the next enabled one in a direction,
// wrapping; -1 when none is enabled.
export function stepEnabled(disabled: readonly boolean[], from: number, step: 1 | -1): number {
  const n = disabled.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + step * k) % n) + n) % n;
    if (!disabled[i]) return i;
  }
  return -1;
}

export function firstEnabled(disabled: readonly boolean[]): number {
  return disabled.findIndex((d) => !d);
}

export function lastEnabled(disabled: readonly boolean[]): number {
  for (let i = disabled.length - 1; i >= 0; i--) if (!disabled[i]) return i;
  return -1;
}

// Arrow Down/Up, Home and End over a list of items: the index to focus, or null for another key.
export function listKeyTarget(key: string, disabled: readonly boolean[], current: number): number | null {
  switch (key) {
    case "ArrowDown":
      return stepEnabled(disabled, current, 1);
    case "ArrowUp":
      return stepEnabled(disabled, current < 0 ? 0 : current, -1);
    case "Home":
      return firstEnabled(disabled);
    case "End":
      return lastEnabled(disabled);
    default:
      return null;
  }
}

// The keys of a radio group whose choices are laid out in a row or a grid: the arrows choose the
// next or previous choice (wrapping) and move the focus to it, and only the chosen one is a tab
// stop. `props(i)` goes on the i-th choice.
export function useRadioKeys(count: number, checked: number, choose: (index: number) => void) {
  const items = useRef<(HTMLElement | null)[]>([]);
  const stop = checked >= 0 && checked < count ? checked : 0;
  return (i: number) => ({
    ref: (el: HTMLElement | null) => {
      items.current[i] = el;
    },
    tabIndex: i === stop ? 0 : -1,
    onKeyDown: (e: KeyboardEvent) => {
      const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
      if (step === 0 || count === 0) return;
      e.preventDefault();
      const next = (i + step + count) % count;
      choose(next);
      items.current[next]?.focus();
    },
  });
}
