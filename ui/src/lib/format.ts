// es-ES formatters shared by every view. The formatters are built once: constructing Intl
// objects per call is slow in long lists.

const numberFormat = new Intl.NumberFormat("es-ES");
const oneDecimal = new Intl.NumberFormat("es-ES", { minimumFractionDigits: 1, maximumFractionDigits: 1 });
const wholeNumber = new Intl.NumberFormat("es-ES", { maximumFractionDigits: 0 });
const clockFormat = new Intl.DateTimeFormat("es-ES", { hour: "2-digit", minute: "2-digit" });

export function formatNumber(n: number): string {
  return numberFormat.format(n);
}

const UNITS = ["KB", "MB", "GB", "TB"];

// "1 carpeta", "2 carpetas": the count with the word that agrees with it.
export function countOf(n: number, one: string, many: string): string {
  return `${formatNumber(n)} ${n === 1 ? one : many}`;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${formatNumber(n)} B`;
  let value = n / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const text = value >= 100 ? wholeNumber.format(value) : oneDecimal.format(value);
  return `${text} ${UNITS[unit]}`;
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${formatNumber(Math.max(0, Math.round(ms)))} ms`;
  const seconds = ms / 1000;
  if (seconds < 59.95) return `${oneDecimal.format(seconds)} s`;
  const total = Math.round(seconds);
  return `${Math.floor(total / 60)} min ${total % 60} s`;
}

export function formatClock(t: number): string {
  return clockFormat.format(new Date(t));
}
