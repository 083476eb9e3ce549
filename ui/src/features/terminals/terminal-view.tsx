// One live terminal of the core on the page: the widget bound to the terminal's channel.
//
// Lifetime: mounting opens a new attachment and replays the scrollback; unmounting detaches it
// (also when the open answers only afterwards); the shell keeps running in the core either way.

import { useEffect, useRef, useState } from "preact/hooks";
import { api, errorText } from "../../lib/api";
import { isModalOpen, lookOf } from "../../lib/selectors";
import { getState, useStore } from "../../lib/store";
import type { TermMessage } from "../../lib/types";
import { currentMode, DEFAULT_MONO, DEFAULT_MONO_SIZE, loadMonoFont, monoFontReady, monoStack, onAppThemeChange, terminalTheme, type ResolvedLook } from "../../theme";
import { ParsedCounter } from "./flow";
import { terminalKeyAction } from "./keys";
import { createWidget, type TermWidget } from "./widget";

export interface TerminalViewProps {
  id: string;
  label: string;
  focus?: boolean;
  tall?: boolean;
  fill?: boolean;
  typing?: boolean;
}

const HIDDEN_CURSOR = "#00000000";

export function exitLine(code: number | null | undefined): string {
  const tail = code === null || code === undefined ? "" : ` con código ${code}`;
  return `\r\n\x1b[90m[La shell ha terminado${tail}.]\x1b[0m\r\n`;
}

function themeFor(look: ResolvedLook, typing: boolean) {
  const theme = { ...terminalTheme(look, currentMode()) } as Record<string, string>;
  if (!typing) {
    theme.cursor = HIDDEN_CURSOR;
    theme.cursorAccent = HIDDEN_CURSOR;
  }
  return theme;
}

function shown(el: HTMLElement): boolean {
  return el.isConnected && el.getClientRects().length > 0 && el.clientWidth > 0 && el.clientHeight > 0;
}

function composerFieldNear(el: HTMLElement): HTMLElement | null {
  const area = el.closest(".session-view, .pane, main");
  return area?.querySelector<HTMLElement>(".composer-field") ?? document.getElementById("prompt");
}

export function TerminalView({ id, label, focus = true, tall = false, fill = false, typing = true }: TerminalViewProps) {
  const box = useRef<HTMLDivElement | null>(null);
  const widgetRef = useRef<TermWidget | null>(null);
  const props = useRef({ typing, focus });
  props.current = { typing, focus };
  const [generation, setGeneration] = useState(0);
  const [failure, setFailure] = useState<string | null>(null);
  const folder = useStore((s) => s.sessions[id]?.folder ?? null);
  const look = useStore((s) => lookOf<ResolvedLook>(s, folder));
  const cursorStyle = useStore((s) => s.cursorStyle);
  const cursorBlink = useStore((s) => s.cursorBlink);
  const lookRef = useRef(look);
  lookRef.current = look;

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const conn = { attached: false, ended: false, attachment: null as number | null, replaying: 0, disposed: false, opened: false };
    const parsed = new ParsedCounter();
    const frames = new Set<number>();
    const frame = (run: () => void) => {
      const n = requestAnimationFrame(() => {
        frames.delete(n);
        if (!conn.disposed) run();
      });
      frames.add(n);
    };
    const initial = lookRef.current;
    const widget = createWidget({
      fontFamily: monoFontReady(initial) ? monoStack(initial) : monoStack(null),
      fontSize: initial?.fontSize ?? DEFAULT_MONO_SIZE,
      cursorStyle: getState().cursorStyle,
      cursorBlink: getState().cursorBlink,
      theme: themeFor(initial, props.current.typing),
      typing: props.current.typing,
    });
    widgetRef.current = widget;
    const fit = () => {
      if (!shown(el)) return;
      try {
        widget.fit();
      } catch {
        // A container that is laid out half-way: the next size change fits again.
      }
    };
    widget.open(el);
    fit();
    if (!monoFontReady(initial)) {
      void loadMonoFont(initial?.monoFont ?? DEFAULT_MONO).then(() => {
        if (conn.disposed) return;
        widget.set({ fontFamily: monoStack(lookRef.current) });
        fit();
      });
    }

    const send = (data: string) => {
      if (conn.replaying > 0 || conn.ended || !props.current.typing) return;
      api.termWrite(id, data).catch(() => {});
    };
    const copy = () => {
      const text = widget.hasSelection() ? widget.getSelection() : "";
      widget.clearSelection();
      if (text) navigator.clipboard?.writeText(text).catch(() => {});
    };
    widget.onKey((e) => {
      const action = terminalKeyAction(e, props.current.typing, widget.hasSelection());
      switch (action) {
        case "terminal":
          return true;
        case "copy":
          e.preventDefault();
          copy();
          return false;
        case "paste":
          // The browser's own paste would reach the widget a second time.
          e.preventDefault();
          navigator.clipboard
            ?.readText()
            .then((text) => {
              if (!conn.disposed && conn.attached && !conn.ended && text) widget.paste(text);
            })
            .catch(() => {});
          return false;
        case "focusComposer":
          e.preventDefault();
          composerFieldNear(el)?.focus();
          return false;
        case "toComposer":
          // Not prevented: the key lands in the field that now has the focus.
          composerFieldNear(el)?.focus();
          return false;
        default:
          return false;
      }
    });
    const dataSub = widget.onData(send);
    const resizeSub = widget.onResize(({ cols, rows }) => {
      if (conn.attached) api.termResize(id, cols, rows).catch(() => {});
    });

    const onMessage = (m: TermMessage) => {
      if (conn.disposed || !m || typeof m !== "object") return;
      if (m.kind === "data") {
        const data = typeof m.data === "string" ? m.data : "";
        const done = parsed.wrote(data.length);
        if (!conn.opened) {
          // Replayed scrollback: the widget answers queries inside it, and those answers must
          // not reach the shell, so input waits until every chunk is drawn.
          conn.replaying++;
          widget.write(data, () => {
            conn.replaying = Math.max(0, conn.replaying - 1);
            done();
          });
        } else widget.write(data, done);
      } else if (m.kind === "exit") {
        conn.ended = true;
        conn.attached = false;
        widget.write(exitLine(m.code));
      }
    };
    setFailure(null);
    api.termOpen(id, widget.cols, widget.rows, onMessage).then(
      (opened) => {
        conn.opened = true;
        const attachment = typeof opened?.attachment === "number" ? opened.attachment : null;
        if (conn.disposed) {
          if (attachment !== null) api.termDetach(id, attachment).catch(() => {});
          return;
        }
        conn.attachment = attachment;
        if (attachment !== null) parsed.attach((n) => void api.termAck(id, attachment, n).catch(() => {}));
        if (conn.ended) return;
        conn.attached = true;
        api.termResize(id, widget.cols, widget.rows).catch(() => {});
      },
      (e) => {
        conn.opened = true;
        if (conn.disposed) return;
        conn.ended = true;
        setFailure(errorText(e));
      },
    );

    let sizeQueued = false;
    const observer =
      typeof ResizeObserver !== "undefined"
        ? new ResizeObserver(() => {
            if (sizeQueued) return;
            sizeQueued = true;
            frame(() => {
              sizeQueued = false;
              fit();
            });
          })
        : null;
    observer?.observe(el);
    const offTheme = onAppThemeChange(() => widget.set({ theme: themeFor(lookRef.current, props.current.typing) }));
    frame(() => {
      fit();
      if (props.current.focus && !isModalOpen(getState())) widget.focus();
    });

    return () => {
      conn.disposed = true;
      parsed.detach();
      for (const n of frames) cancelAnimationFrame(n);
      frames.clear();
      observer?.disconnect();
      offTheme();
      dataSub.dispose();
      resizeSub.dispose();
      widget.dispose();
      widgetRef.current = null;
      if (conn.attachment !== null) api.termDetach(id, conn.attachment).catch(() => {});
    };
  }, [id, generation]);

  useEffect(() => {
    widgetRef.current?.set({ typing, theme: themeFor(look, typing) });
  }, [typing]);

  useEffect(() => {
    widgetRef.current?.set({ cursorStyle, cursorBlink });
  }, [cursorStyle, cursorBlink]);

  useEffect(() => {
    const w = widgetRef.current;
    if (!w) return;
    w.set({ theme: themeFor(look, typing), fontSize: look?.fontSize ?? DEFAULT_MONO_SIZE });
    if (monoFontReady(look)) w.set({ fontFamily: monoStack(look) });
    else
      void loadMonoFont(look?.monoFont ?? DEFAULT_MONO).then(() => {
        if (widgetRef.current === w) w.set({ fontFamily: monoStack(look) });
      });
    if (box.current && shown(box.current)) {
      try {
        w.fit();
      } catch {
        // As above: fitting is retried on the next size change.
      }
    }
  }, [look]);

  useEffect(() => {
    if (focus && !isModalOpen(getState())) widgetRef.current?.focus();
  }, [focus]);

  const cls = ["block-term", tall ? "block-term--tall" : "", fill ? "block-term--fill" : ""].filter(Boolean).join(" ");
  return (
    <div class="term-view">
      <div ref={box} class={cls} role="region" aria-label={label} />
      {failure !== null && (
        <div class="term-view__alert" role="alert">
          <span>{failure}</span>
          <button
            type="button"
            class="btn"
            onClick={() => {
              setFailure(null);
              setGeneration((g) => g + 1);
            }}
          >
            Volver a conectar
          </button>
        </div>
      )}
    </div>
  );
}
