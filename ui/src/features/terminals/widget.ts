// The terminal-emulator widget behind a small interface, so the view's rules (replay, input,
// keys) can be checked against a scripted widget and the real one stays in one place.

import { FitAddon } from "@xterm/addon-fit";
import { Terminal, type ITheme } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";

export interface WidgetOptions {
  fontFamily: string;
  fontSize: number;
  cursorStyle: "block" | "bar" | "underline";
  cursorBlink: boolean;
  theme: ITheme;
  typing: boolean;
}

export interface Disposable {
  dispose(): void;
}

export interface TermWidget {
  readonly cols: number;
  readonly rows: number;
  open(container: HTMLElement): void;
  fit(): void;
  write(data: string, done?: () => void): void;
  // The widget's own paste: bracketed paste when the program asked for it, line ends as the
  // terminal expects them; the result comes back through `onData`.
  paste(text: string): void;
  onData(listener: (data: string) => void): Disposable;
  onResize(listener: (size: { cols: number; rows: number }) => void): Disposable;
  onKey(handler: (event: KeyboardEvent) => boolean): void;
  hasSelection(): boolean;
  getSelection(): string;
  clearSelection(): void;
  focus(): void;
  set(options: Partial<WidgetOptions>): void;
  dispose(): void;
}

// Tests and benchmarks driving the window read what each widget shows from its buffer, whichever
// renderer draws it: one text per row of the viewport, a wrapped row continuing the one above.
// It only reads what the page already shows, so every window has it.
const shown = new WeakMap<Element, Terminal>();

function widgetIn(el: Element): Terminal | undefined {
  const host = el.classList.contains("xterm") ? el : el.querySelector(".xterm");
  return host ? shown.get(host) : undefined;
}

function screenRows(el: Element): string[] | null {
  const term = widgetIn(el);
  if (!term) return null;
  const buffer = term.buffer.active;
  const rows: string[] = [];
  for (let y = buffer.viewportY; y < buffer.viewportY + term.rows; y++) {
    const line = buffer.getLine(y);
    const wrapsOn = buffer.getLine(y + 1)?.isWrapped ?? false;
    rows.push(line ? line.translateToString(!wrapsOn) : "");
  }
  return rows;
}

function screenFont(el: Element): { fontFamily: string; fontSize: number } | null {
  const term = widgetIn(el);
  return term ? { fontFamily: term.options.fontFamily ?? "", fontSize: term.options.fontSize ?? 0 } : null;
}

if (typeof window !== "undefined") {
  // The widget itself only to a window driven by WebDriver: the benchmarks load another
  // renderer into it to compare.
  const widget = typeof navigator !== "undefined" && navigator.webdriver ? { widget: widgetIn } : {};
  Object.assign(window, { __TEVASK_SCREEN__: { rows: screenRows, font: screenFont, ...widget } });
}

function xtermWidget(options: WidgetOptions): TermWidget {
  const term = new Terminal({
    fontFamily: options.fontFamily,
    fontSize: options.fontSize,
    lineHeight: 1.2,
    scrollback: 5000,
    minimumContrastRatio: 3,
    cursorStyle: options.cursorStyle,
    cursorBlink: options.cursorBlink,
    theme: options.theme,
    disableStdin: !options.typing,
    allowProposedApi: false,
  });
  const fit = new FitAddon();
  term.loadAddon(fit);
  return {
    get cols() {
      return term.cols;
    },
    get rows() {
      return term.rows;
    },
    open: (el) => {
      term.open(el);
      if (term.element) shown.set(term.element, term);
    },
    fit: () => fit.fit(),
    write: (data, done) => term.write(data, done),
    paste: (text) => term.paste(text),
    onData: (l) => term.onData(l),
    onResize: (l) => term.onResize(l),
    onKey: (h) => term.attachCustomKeyEventHandler(h),
    hasSelection: () => term.hasSelection(),
    getSelection: () => term.getSelection(),
    clearSelection: () => term.clearSelection(),
    focus: () => term.focus(),
    set: (o) => {
      if (o.fontFamily !== undefined) term.options.fontFamily = o.fontFamily;
      if (o.fontSize !== undefined) term.options.fontSize = o.fontSize;
      if (o.cursorStyle !== undefined) term.options.cursorStyle = o.cursorStyle;
      if (o.cursorBlink !== undefined) term.options.cursorBlink = o.cursorBlink;
      if (o.theme !== undefined) term.options.theme = o.theme;
      if (o.typing !== undefined) term.options.disableStdin = !o.typing;
    },
    dispose: () => term.dispose(),
  };
}

let factory: (options: WidgetOptions) => TermWidget = xtermWidget;

export function createWidget(options: WidgetOptions): TermWidget {
  return factory(options);
}

// Tests put a scripted widget here; null puts the real one back.
export function setWidgetFactory(next: ((options: WidgetOptions) => TermWidget) | null): void {
  factory = next ?? xtermWidget;
}
