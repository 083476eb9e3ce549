// Network tools: reachability, DNS, connections and interfaces (the backend's reports on Windows,
// read-only commands elsewhere) and a small HTTP client over the core's request command.

import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api, errorText } from "../../../lib/api";
import { formatNumber } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import type { HttpReply } from "../../../lib/types";
import { CommandButton, ToolFilter, ToolList, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { matchesAllWords } from "../kit/match";
import { toolQuery } from "../kit/query";
import { ToolSelect } from "../kit/select";
import { RecipeTool, type RecipeSpec } from "../kit/recipe";
import { isWindows, useToolContext, type ToolFormProps } from "../operation";
import {
  CONNECTIONS_RECIPE,
  DNS_RECIPE,
  INTERFACES_RECIPE,
  isHttpUrl,
  localAddressesCommand,
  pingCommand,
  pingSummary,
  type ReportRow,
} from "./network-logic";
import type { ToolForms } from "./types";
import { jsonError } from "./utilities-logic";

const REPORT_NOTES: Record<string, string> = {
  network: "El destino puede bloquear ICMP aunque el servicio esté disponible.",
  services: "Revisa las dependencias. Modificar servicios puede requerir permisos de administrador.",
  connections: "Conexiones TCP establecidas visibles con tus permisos.",
};

const REPORT_TYPES = ["A", "AAAA", "CNAME", "TXT", "MX", "NS"];

const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" || typeof v === "boolean" ? String(v) : "");

function CopyButton({ label, value }: { label: string; value: string }) {
  return (
    <button type="button" class="btn mono" title={`Copiar · ${label}`} onClick={() => void actions.copyText(value, label)}>
      {printable(value)}
    </button>
  );
}

export interface ReportExtras {
  header?: ComponentChildren;
  // The row's own commands (the system tools').
  rowActions?: (row: ReportRow) => ComponentChildren;
  // A line under the row's name (the scheduled tasks').
  rowDetail?: (row: ReportRow) => ComponentChildren;
}

// A list filled by one of the backend's reports, with no terminal involved.
export function ReportView({ tool, cwd, preview, header, rowActions, rowDetail }: ToolFormProps & ReportExtras) {
  const { reload } = useToolContext();
  const asks = tool === "network" || tool === "dns";
  const [filter, setFilter] = toolField("filter", "");
  const [input, setInput] = toolField("input", "");
  const [record, setRecord] = toolField("record", "A");
  const [requested, setRequested] = useState<string | null>(null);
  const kind = tool === "network" ? "ping" : tool;
  const q = toolQuery<ReportRow[]>(cwd, kind, requested ?? "", !asks || requested !== null);
  const rows = Array.isArray(q.value) ? q.value.filter((r) => r && typeof r === "object") : [];
  const host = input.trim();
  const ask = () => {
    const next = tool === "dns" ? `${record}|${host}` : host;
    if (next === requested) reload();
    else setRequested(next);
  };
  const shown = rows.filter((r) => matchesAllWords(`${text(r.name)} ${text(r.value)} ${text(r.id)} ${text(r.state)}`, filter));
  const summary = tool === "network" && rows.length > 0 ? pingSummary(rows) : null;
  const localCommand = "ipconfig";
  return (
    <div class="tool-form report-view">
      {asks && (
        <div class="tool-inline">
          <ToolTextField
            label={tool === "dns" ? "Dominio" : "Dominio o dirección IPv4"}
            hint="ejemplo.com"
            value={input}
            change={(v) => {
              setInput(v);
              setRequested(null);
            }}
          />
          {tool === "dns" && (
            <ToolSelect
              label="Registro"
              value={record}
              options={REPORT_TYPES}
              change={(v) => {
                setRecord(v);
                setRequested(null);
              }}
            />
          )}
          <button type="button" class="btn btn--primary" disabled={pingCommand(host, true) === "" || q.loading} onClick={ask}>
            {tool === "dns" ? "Consultar DNS" : "Probar conexión"}
          </button>
        </div>
      )}
      {REPORT_NOTES[tool] && <p class="tool-note">{REPORT_NOTES[tool]}</p>}
      {header}
      {q.error !== undefined && (
        <p class="tool-alert" role="alert">
          {printable(q.error, true)}
        </p>
      )}
      {q.loading && <p class="tool-status">Consultando…</p>}
      {summary && (
        <>
          <p class="tool-line report-summary">
            <strong>{printable(summary.address)}</strong> · {`Media · ${summary.mean}`} · {`Pérdidas · ${summary.loss}`}
          </p>
          <div class="tool-foot">
            <span>Este equipo</span>
            <CommandButton label="Ver direcciones locales" command={localCommand} readOnly alternate preview={preview} />
            <CommandButton label="Ver direcciones locales" text="Revisar comando" command={localCommand} preview={preview} />
          </div>
        </>
      )}
      {tool !== "network" && q.value !== undefined && (
        <>
          <ToolFilter value={filter} change={setFilter} label="Filtrar por nombre o valor" />
          <p class="tool-count">{`${formatNumber(shown.length)} ${shown.length === 1 ? "resultado" : "resultados"}`}</p>
          {tool === "hardware" && (
            <button
              type="button"
              class="btn"
              disabled={rows.length === 0}
              onClick={() => void actions.copyText(rows.map((r) => `${text(r.name)} · ${text(r.value)}`).join("\n"), "Informe")}
            >
              Copiar informe sin identificadores
            </button>
          )}
          <ToolList
            list={shown}
            empty={tool === "dns" ? "Sin registros de este tipo." : "Sin resultados."}
            render={(r, i) => (
              <li key={`${text(r.id)}-${i}`} class="tool-row">
                <div class="tool-row__main">
                  <strong>{printable(text(r.name))}</strong>
                  {text(r.state) !== "" && (
                    <span class="tool-row__detail">{printable(`${text(r.id) !== "" ? `${text(r.id)} · ` : ""}${text(r.state)}`)}</span>
                  )}
                  {text(r.needs) !== "" && <span class="tool-row__detail">{printable(`Requiere · ${text(r.needs)}`)}</span>}
                  {text(r.dependents) !== "" && <span class="tool-row__detail">{printable(`Dependen de este · ${text(r.dependents)}`)}</span>}
                  {r.active === true && <span class="tag">Activa</span>}
                  {rowDetail?.(r)}
                </div>
                <div class="tool-row__actions">
                  {text(r.ip) !== "" && (
                    <>
                      <span class="tool-row__detail">IP</span>
                      <CopyButton label="IP" value={text(r.ip)} />
                    </>
                  )}
                  {text(r.gateway) !== "" && (
                    <>
                      <span class="tool-row__detail">Puerta de enlace</span>
                      <CopyButton label="Puerta de enlace" value={text(r.gateway)} />
                    </>
                  )}
                  {text(r.value) !== "" && <CopyButton label="Valor" value={text(r.value)} />}
                  {rowActions?.(r)}
                </div>
              </li>
            )}
          />
        </>
      )}
    </div>
  );
}

// ---- elsewhere: commands to review ----

function PingTool({ preview }: ToolFormProps) {
  const { platform } = useToolContext();
  const [query, setQuery] = toolField("query", "");
  const host = query.trim();
  return (
    <div class="tool-form network-tool">
      <div class="tool-inline">
        <ToolTextField label="Dominio o dirección IPv4" hint="ejemplo.com" value={query} change={setQuery} />
        <CommandButton label={`Probar conexión con ${host}`} text="Probar conexión" command={pingCommand(host, false)} tone="tinted" preview={preview} />
      </div>
      <p class="tool-note">{REPORT_NOTES.network}</p>
      <div class="tool-actions">
        <CommandButton label="Direcciones locales" text="Ver direcciones locales" command={localAddressesCommand(platform)} preview={preview} />
      </div>
    </div>
  );
}

// On Windows the report; elsewhere the form given.
function byPlatform(elsewhere: (props: ToolFormProps) => ComponentChildren) {
  return (props: ToolFormProps) => {
    const { platform } = useToolContext();
    return <>{isWindows(platform) ? <ReportView {...props} /> : elsewhere(props)}</>;
  };
}

const recipe = (spec: RecipeSpec) => (props: ToolFormProps) => <RecipeTool {...props} spec={spec} />;

// ---- HTTP ----

const METHODS = ["GET", "HEAD", "POST"];

function statusTone(status: number): string {
  return status >= 400 ? "is-bad" : status >= 300 ? "is-warn" : "is-good";
}

function HttpTool(_props: ToolFormProps) {
  const [method, setMethod] = toolField("method", "GET");
  const [url, setUrl] = useState("");
  const [body, setBody] = useState("");
  const [headers, setHeaders] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [reply, setReply] = useState<HttpReply | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const edited = () => {
    setConfirming(false);
    setError(null);
    setReply(null);
  };
  const post = method === "POST";
  const target = url.trim();
  const bodyError = post && body !== "" ? jsonError(body) : null;
  const bodyOk = !post || (body.trim() !== "" && bodyError === null);
  const canSend = !sending && isHttpUrl(target) && bodyOk;
  const headerLines = headers.split(/\r?\n/).filter((l) => l.trim() !== "").length;
  const send = async () => {
    if (post && !confirming) {
      setConfirming(true);
      return;
    }
    setConfirming(false);
    setSending(true);
    setError(null);
    setReply(null);
    try {
      const r = await api.http(method, target, headers, post ? body : "");
      if (live.current) setReply(r);
    } catch (e) {
      if (live.current) setError(`Fallo de transporte o petición · ${errorText(e)}`);
    } finally {
      if (live.current) setSending(false);
    }
  };
  return (
    <div class="tool-form http-tool">
      <div class="tool-inline">
        <ToolSelect
          label="Método"
          value={method}
          options={METHODS}
          disabled={sending}
          change={(v) => {
            setMethod(v);
            edited();
          }}
        />
        <ToolTextField
          label="URL"
          hint="https://api.ejemplo.com/estado"
          value={url}
          disabled={sending}
          change={(v) => {
            setUrl(v);
            edited();
          }}
        />
      </div>
      {post && (
        <label class="tool-field">
          <span class="tool-field__label">Cuerpo JSON</span>
          <textarea
            class="mono"
            rows={5}
            value={body}
            disabled={sending}
            placeholder={'{"nombre": "Tevask"}'}
            spellcheck={false}
            onInput={(e) => {
              setBody(e.currentTarget.value);
              edited();
            }}
          />
        </label>
      )}
      <details class="http-headers">
        <summary>{`Cabeceras opcionales${headers.trim() !== "" ? ` · ${headerLines}` : ""}`}</summary>
        <label class="tool-field">
          <span class="tool-field__label">Cabeceras</span>
          <textarea
            class="mono"
            rows={3}
            value={headers}
            disabled={sending}
            placeholder="Accept: application/json"
            spellcheck={false}
            onInput={(e) => {
              setHeaders(e.currentTarget.value);
              edited();
            }}
          />
        </label>
      </details>
      <p class="tool-note">Sin historial ni redirecciones automáticas · 20 s · respuesta de hasta 512 KiB. POST usa application/json.</p>
      {bodyError !== null ? (
        <p class="tool-alert" role="alert">
          {printable(bodyError, true)}
        </p>
      ) : error !== null ? (
        <p class="tool-alert" role="alert">
          {printable(error, true)}
        </p>
      ) : (
        target !== "" &&
        !isHttpUrl(target) && (
          <p class="tool-alert" role="alert">
            Usa HTTP o HTTPS sin credenciales en la URL.
          </p>
        )
      )}
      {confirming && <p class="tool-caution">{`Se enviarán el cuerpo y las cabeceras a ${printable(target)}.`}</p>}
      <div class="tool-actions">
        <button type="button" class="btn btn--primary" disabled={!canSend} onClick={() => void send()}>
          {sending ? "Enviando…" : confirming ? "Confirmar POST" : "Enviar"}
        </button>
        {confirming && (
          <button type="button" class="btn" onClick={() => setConfirming(false)}>
            Cancelar
          </button>
        )}
      </div>
      {reply && (
        <section class="http-reply" aria-label="Respuesta">
          <p class="tool-line">
            <strong class={statusTone(reply.status)}>{`HTTP ${reply.status}${reply.status >= 400 ? " · Error" : ""}`}</strong>
            {` · ${formatNumber(reply.duration)} ms${reply.truncated ? " · Respuesta parcial" : ""}`}
            <button type="button" class="btn" disabled={reply.body === ""} onClick={() => void actions.copyText(reply.body, "Respuesta")}>
              Copiar cuerpo
            </button>
          </p>
          {reply.body === "" ? <p class="tool-empty">Sin cuerpo</p> : <pre class="mono tool-pre http-body">{printable(reply.body, true)}</pre>}
          <details>
            <summary>Cabeceras de respuesta</summary>
            <pre class="mono tool-pre">{printable(reply.headers, true)}</pre>
          </details>
        </section>
      )}
    </div>
  );
}

export const NETWORK_FORMS: ToolForms = {
  network: byPlatform((p) => <PingTool {...p} />),
  dns: byPlatform(recipe(DNS_RECIPE)),
  connections: byPlatform(recipe(CONNECTIONS_RECIPE)),
  interfaces: byPlatform(recipe(INTERFACES_RECIPE)),
  http: HttpTool,
};

