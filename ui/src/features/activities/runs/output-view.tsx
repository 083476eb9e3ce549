// Any output text, following its end unless the person scrolled up to read.

import { useLayoutEffect, useRef } from "preact/hooks";
import { actions } from "../../../lib/actions";

const STICK_PX = 24;

export function OutputView({ text, live = false, label }: { text: string; live?: boolean; label?: string }) {
  const box = useRef<HTMLPreElement | null>(null);
  const atBottom = useRef(true);
  useLayoutEffect(() => {
    const el = box.current;
    if (el && atBottom.current) el.scrollTop = el.scrollHeight;
  }, [text]);
  const onScroll = () => {
    const el = box.current;
    if (el) atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
  };
  return (
    <div class="output">
      <pre ref={box} class="output__text" tabIndex={0} aria-label={label} aria-live={live ? "polite" : undefined} onScroll={onScroll}>
        {text === "" ? (live ? "Esperando salida…" : "(sin salida)") : text}
      </pre>
      {text !== "" && !live && (
        <button type="button" class="btn output__copy" onClick={() => void actions.copyText(text, "Salida")}>
          Copiar la salida
        </button>
      )}
    </div>
  );
}
