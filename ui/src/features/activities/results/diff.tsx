import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { api, errorText } from "../../../lib/api";
import { formatBytes, formatNumber } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import type { Activity, GitDiff } from "../../../lib/types";
import { Portal, useFocusTrap } from "../../../primitives";
import { diffPages } from "./logic";

export function DiffView({ text, label, patch = false }: { text: string; label: string; patch?: boolean }) {
  const pages = useMemo(() => diffPages(text, patch), [text, patch]);
  // The page is remembered with the text it belongs to, so a new text starts on its first page.
  const [shown, setShown] = useState({ text, page: 0 });
  const box = useRef<HTMLPreElement>(null);
  const at = shown.text === text ? Math.min(shown.page, Math.max(0, pages.length - 1)) : 0;
  const setPage = (page: number) => setShown({ text, page });
  useEffect(() => {
    if (box.current) box.current.scrollTop = 0;
  }, [at, text]);
  if (pages.length === 0) return <p class="result-empty">Sin cambios de contenido.</p>;
  return (
    <div class="diff-view">
      <pre ref={box} class="diff-view__text mono" aria-label={label} tabIndex={0}>
        {pages[at].map((s, i) => (
          <span key={i} class={`diff--${s.style}`}>
            {printable(s.text, true)}
          </span>
        ))}
      </pre>
      {pages.length > 1 && (
        <nav class="diff-view__pages" aria-label={`Páginas de ${label}`}>
          <button type="button" class="btn" disabled={at === 0} onClick={() => setPage(at - 1)}>
            Anterior
          </button>
          <span aria-live="polite">
            Página {formatNumber(at + 1)} de {formatNumber(pages.length)}
          </span>
          <button type="button" class="btn" disabled={at === pages.length - 1} onClick={() => setPage(at + 1)}>
            Siguiente
          </button>
        </nav>
      )}
    </div>
  );
}

function Side({ title, size, text }: { title: string; size: number; text: string | null }) {
  return (
    <section class="diff-side">
      <h4>
        {title} · {formatBytes(size)}
      </h4>
      {text === null ? (
        <p class="result-empty">Vista previa omitida.</p>
      ) : text === "" ? (
        <p class="result-empty">Fin del archivo</p>
      ) : (
        <DiffView text={text} label={title} />
      )}
    </section>
  );
}

type Answer = { ok: GitDiff } | { err: string } | null;

export function DiffSheet({
  activity,
  path,
  staged,
  onClose,
}: {
  activity: Activity;
  path: string;
  staged: boolean;
  onClose: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [answer, setAnswer] = useState<Answer>(null);
  useFocusTrap(true, box, onClose);
  useEffect(() => {
    // Each request owns its flag: a later request or the sheet closing drops an earlier answer.
    let live = true;
    setAnswer(null);
    api.gitDiff(activity.id, path, staged).then(
      (ok) => live && setAnswer({ ok }),
      (e) => live && setAnswer({ err: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [activity.id, path, staged]);
  const shown = printable(path);
  const title = `Cambios en ${shown}`;
  let body;
  if (!answer) body = <p class="result-empty">Cargando…</p>;
  else if ("err" in answer) body = <p class="result-note result-note--danger">{answer.err}</p>;
  else {
    const d = answer.ok;
    const x = d.excerpts;
    if (d.binary) body = <p class="result-empty">Archivo binario</p>;
    else if (x)
      body = (
        <>
          <p class="result-line">{x.line === null ? "Archivo grande · solo el principio" : `Desde la línea ${formatNumber(x.line)}`}</p>
          <Side title="Antes" size={x.sizes?.[0] ?? 0} text={x.before} />
          <Side title="Después" size={x.sizes?.[1] ?? 0} text={x.after} />
        </>
      );
    else
      body = (
        <>
          <DiffView text={d.text} label="Diferencias" patch />
          {d.truncated && <p class="result-foot">Solo el principio</p>}
        </>
      );
  }
  return (
    <Portal>
      <div class="sheet-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
        <div ref={box} class="sheet diff-sheet" role="dialog" aria-modal="true" aria-label={title}>
          <header class="sheet__head">
            <h2 class="mono diff-sheet__path" title={shown}>
              {shown}
            </h2>
            <button type="button" class="btn" onClick={onClose}>
              Listo
            </button>
          </header>
          <div class="sheet__body">{body}</div>
        </div>
      </div>
    </Portal>
  );
}
