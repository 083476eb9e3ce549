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
