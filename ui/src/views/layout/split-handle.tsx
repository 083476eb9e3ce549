import { useEffect, useRef, useState } from "preact/hooks";

// The ratio a key asks for; null for a key the handle leaves alone. Limits are the action's.
export function keyRatio(key: string, shift: boolean, ratio: number): number | null {
  const step = shift ? 0.1 : 0.05;
  switch (key) {
    case "ArrowLeft":
    case "ArrowUp":
      return ratio - step;
    case "ArrowRight":
    case "ArrowDown":
      return ratio + step;
    case "Home":
      return 0.25;
    case "End":
      return 0.75;
    default:
      return null;
  }
}

export function pointerRatio(pos: number, start: number, size: number): number {
  return size > 0 ? (pos - start) / size : 0.5;
}

export function splitIsColumn(split: Element | null): boolean {
  return !!split && getComputedStyle(split).flexDirection.startsWith("column");
}

export function SplitHandle({ ratio, onRatio }: { ratio: number; onRatio: (r: number) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [column, setColumn] = useState(false);
  const dragging = useRef(false);

  useEffect(() => {
    const check = () => setColumn(splitIsColumn(ref.current?.parentElement ?? null));
    check();
    window.addEventListener("resize", check);
    return () => window.removeEventListener("resize", check);
  }, []);

  useEffect(() => {
    const root = document.documentElement;
    const move = (e: PointerEvent) => {
      if (!dragging.current) return;
      const split = ref.current?.parentElement;
      if (!split) return;
      const box = split.getBoundingClientRect();
      onRatio(column ? pointerRatio(e.clientY, box.top, box.height) : pointerRatio(e.clientX, box.left, box.width));
    };
    const end = () => {
      if (!dragging.current) return;
      dragging.current = false;
      root.classList.remove("is-resizing");
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    window.addEventListener("blur", end);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      window.removeEventListener("blur", end);
      end();
    };
  }, [column, onRatio]);

  return (
    <div
      ref={ref}
      class="split-handle"
      role="separator"
      tabIndex={0}
      aria-orientation={column ? "horizontal" : "vertical"}
      aria-valuemin={25}
      aria-valuemax={75}
      aria-valuenow={Math.round(ratio * 100)}
      aria-label="Repartir el ancho entre los paneles"
      title="Arrastra para repartir el ancho · doble clic: a partes iguales"
      onKeyDown={(e) => {
        const next = keyRatio(e.key, e.shiftKey, ratio);
        if (next === null) return;
        e.preventDefault();
        onRatio(next);
      }}
      onDblClick={() => onRatio(0.5)}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        dragging.current = true;
        document.documentElement.classList.add("is-resizing");
      }}
    />
  );
}
