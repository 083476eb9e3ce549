// The network tools' commands and readings: the ping command, the URL check of the HTTP tool, the
// summary of a ping report and the recipes that stand for the reports off Windows.

import { formatNumber } from "../../../lib/format";
import type { Platform } from "../../../lib/types";
import { hostName } from "../kit/quote";
import type { RecipeSpec } from "../kit/recipe";

export function pingCommand(host: string, windows: boolean): string {
  if (!hostName.test(host)) return "";
  return `${windows ? "ping -n 4" : "ping -c 4"} ${host}`;
}

export function isHttpUrl(text: string): boolean {
  if (!/^https?:\/\//i.test(text)) return false;
  try {
    const url = new URL(text);
    return url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

export interface ReportRow {
  name?: string;
  value?: unknown;
  id?: string;
  state?: string;
  needs?: string;
  dependents?: string;
  user?: string;
  program?: string;
  folder?: string;
  next?: string;
  active?: boolean;
  ip?: string;
  gateway?: string;
  ok?: boolean;
  ms?: number;
}

const oneDecimal = new Intl.NumberFormat("es-ES", { minimumFractionDigits: 1, maximumFractionDigits: 1 });

export function pingSummary(rows: readonly ReportRow[]): { address: string; mean: string; loss: string } {
  const good = rows.filter((r) => r.ok === true);
  const times = good.map((r) => (typeof r.ms === "number" && Number.isFinite(r.ms) ? r.ms : 0));
  const mean = times.length > 0 ? `${oneDecimal.format(times.reduce((a, b) => a + b, 0) / times.length)} ms` : "—";
  const loss = rows.length > 0 ? 100 - (100 * good.length) / rows.length : 100;
  return {
    address: good.find((r) => typeof r.ip === "string" && r.ip !== "")?.ip ?? "Sin respuesta",
    mean,
    loss: `${formatNumber(Math.round(loss * 10) / 10)} %`,
  };
}

const mac = (p: Platform) => p === "macos";

export const DNS_TYPES = ["A", "AAAA", "MX", "TXT", "CNAME", "NS"];

export const DNS_RECIPE: RecipeSpec = {
  recipe: ({ values }) => {
    const domain = values.text.trim();
    const type = values.choice;
    const ok = hostName.test(domain) && DNS_TYPES.includes(type);
    return {
      fields: [
        { label: "Dominio", hint: "ejemplo.com" },
        { label: "Registro", options: DNS_TYPES, key: "choice" },
      ],
      actions: [{ label: "Consultar DNS", command: ok ? `nslookup -type=${type} ${domain}` : "", readOnly: true }],
    };
  },
};

export const CONNECTIONS_RECIPE: RecipeSpec = {
  recipe: ({ platform }) => ({
    fields: [],
    note: "Conexiones TCP establecidas visibles con tus permisos.",
    actions: [
      { label: "Ver conexiones TCP", command: mac(platform) ? "lsof -nP -iTCP -sTCP:ESTABLISHED" : "ss -tnp state established", readOnly: true },
    ],
  }),
};

export const INTERFACES_RECIPE: RecipeSpec = {
  recipe: ({ platform }) => ({
    fields: [],
    actions: [
      { label: "Ver adaptadores", command: mac(platform) ? "ifconfig" : "ip link", readOnly: true },
      { label: "Tabla de rutas", command: mac(platform) ? "netstat -rn" : "ip route", readOnly: true },
      { label: "Configuración IP", command: mac(platform) ? "scutil --nwi" : "ip addr show", readOnly: true },
    ],
  }),
};

export function localAddressesCommand(platform: Platform): string {
  return mac(platform) ? "ifconfig" : "ip address";
}
