import { actions } from "../../../lib/actions";
import { countOf, formatBytes, formatNumber } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import type { Activity, LargeFilesResult } from "../../../lib/types";
import { Icon, Segmented } from "../../../primitives";
import { barPercent, fileFolder, limitOptions, rootNote, scannedLine } from "./logic";
import { RevealButton } from "./reveal";
import { rerunActivity } from "../actions";

export function FilesResult({
  activity,
  result: r,
  onDrill,
  nested,
}: {
  activity: Activity;
  result: LargeFilesResult;
  onDrill?: (label: string) => void;
  nested?: boolean;
}) {
  const files = r.files ?? [];
  const distribution = r.distribution ?? [];
  const skipped = r.skipped ?? [];
  const hide = r.hideTechnical ?? false;
  const rerun = (limit: number, hideTechnical: boolean) =>
    void rerunActivity(activity.id, { type: "largeFiles", limit, hideTechnical });
  const largest = files[0]?.size ?? 0;
  return (
    <div class="files-result">
      {!nested && (
        <div class="files-result__controls">
          <Segmented
            small
            label="Cuántos archivos"
            value={String(r.limit)}
            options={limitOptions(r.limit).map((n) => ({ value: String(n), label: String(n) }))}
            onChange={(v) => Number(v) !== r.limit && rerun(Number(v), hide)}
          />
          <label class="result-check">
            <input type="checkbox" checked={hide} onChange={(e) => rerun(r.limit, e.currentTarget.checked)} />
            Ocultar carpetas técnicas
          </label>
        </div>
      )}
      <p class="result-line">
        Carpeta examinada: <span class="mono">{printable(r.root)}</span>
        {rootNote(r)}
      </p>
      {r.cancelled && <p class="result-note result-note--info">Cancelada · resultados parciales</p>}
      {distribution.length > 0 && r.totalBytes > 0 && (
        <section class="files-result__space" aria-label="Espacio por carpeta">
          <h4>Espacio por carpeta</h4>
          <ul>
            {distribution.map(([label, bytes]) => (
              <li key={label}>
                {label.endsWith("/") && onDrill ? (
                  <button type="button" class="result-link" onClick={() => onDrill(label)}>
                    ↳ {printable(label)}
                  </button>
                ) : (
                  <span class="files-result__label">{printable(label)}</span>
                )}
                <span
                  class="result-meter"
                  role="meter"
                  aria-label={printable(label)}
                  aria-valuemin={0}
                  aria-valuemax={r.totalBytes}
                  aria-valuenow={bytes}
                >
                  <span style={{ width: `${Math.min(100, (bytes / r.totalBytes) * 100)}%` }} />
                </span>
                <span class="files-result__size">{formatBytes(bytes)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      {files.length === 0 ? (
        <p class="result-empty">No se encontraron archivos en esta carpeta.</p>
      ) : (
        <ol class="files-result__files" aria-label={`${formatNumber(files.length)} archivos ordenados por tamaño`}>
          {files.map((f, i) => (
            <li key={f.path}>
              <span class="files-result__rank">{i + 1}</span>
              <span class="files-result__name">
                <strong>{printable(f.name)}</strong>
                <small title={printable(f.parent)}>{printable(fileFolder(r.root, f.parent))}</small>
              </span>
              <span class="result-bar" aria-hidden="true">
                <span style={{ width: `${barPercent(f.size, largest)}%` }} />
              </span>
              <span class="files-result__size">{formatBytes(f.size)}</span>
              <button
                type="button"
                class="btn btn--icon"
                title="Copiar ruta"
                aria-label={`Copiar la ruta de ${printable(f.name)}`}
                onClick={() => void actions.copyText(f.path, "Ruta")}
              >
                <Icon name="copy" size={14} />
              </button>
              <RevealButton path={f.path} name={f.name} />
            </li>
          ))}
        </ol>
      )}
      <p class="result-foot">{scannedLine(r)}</p>
      {r.skippedTotal > 0 && (
        <details class="result-note result-note--warn">
          <summary>No se pudieron leer {formatNumber(r.skippedTotal)} elementos: el resultado es parcial.</summary>
          <ul>
            {skipped.map((s) => (
              <li key={s.path}>
                <span class="mono">{printable(s.path)}</span> — {s.reason}
              </li>
            ))}
            {r.skippedTotal > skipped.length && <li>y {formatNumber(r.skippedTotal - skipped.length)} más…</li>}
          </ul>
        </details>
      )}
    </div>
  );
}

export function ScanProgress({ activity }: { activity: Activity }) {
  const p = activity.progress;
  return (
    <div class="scan-progress">
      <p class="result-line">
        Examinando <span class="mono">{printable(activity.folder)}</span>
      </p>
      <div class="result-progress" role="progressbar" aria-label="Buscando archivos" />
      <p class="result-line" aria-live="polite">
        {p
          ? `${countOf(p.scannedFiles, "archivo", "archivos")} y ${countOf(p.scannedDirs, "carpeta", "carpetas")} revisados` +
            (p.skipped > 0 ? ` · ${formatNumber(p.skipped)} sin poder leer` : "")
          : "Preparando el recorrido…"}
      </p>
      {p?.current && (
        <p class="scan-progress__current mono" title={printable(p.current)}>
          {printable(p.current)}
        </p>
      )}
    </div>
  );
}
