// The composer's pure rules: history ranking, completion helpers and the placeholder. The
// component only wires them to the store and the field.

import { sameFolder } from "../../lib/paths";
import { looksLikePrompt } from "../../lib/prompt";
import type { PageState } from "../../lib/store";
import type { Activity, CompletionItem, Completion } from "../../lib/types";

const HOUR = 3_600_000;

export function rankHistory(activities: Activity[], now: number): string[] {
  const stats = new Map<string, { count: number; last: number; ok: boolean }>();
  for (const a of activities) {
    for (const r of a.runs ?? []) {
      const command = (r.command ?? "").trim();
      if (!command) continue;
      const at = r.startedAt ?? a.createdAt;
      const ok = r.running || r.exitCode === null || r.exitCode === undefined || r.exitCode === 0;
      const s = stats.get(command);
      if (s) {
        s.count++;
        s.last = Math.max(s.last, at);
        s.ok ||= ok;
      } else stats.set(command, { count: 1, last: at, ok });
    }
  }
  const scored = [...stats].map(([command, s]) => {
    const hours = Math.max(0, now - s.last) / HOUR;
    return { command, last: s.last, score: (2 * s.count + 12 / (1 + hours)) * (s.ok ? 1 : 0.2) };
  });
  scored.sort((a, b) => b.score - a.score || b.last - a.last);
  return scored.map((s) => s.command);
}

function activitiesIn(state: PageState, folder: string | null): Activity[] {
  return state.order.map((id) => state.activities[id]).filter((a) => a && (folder === null || sameFolder(a.folder, folder)));
}

export function rankedHistory(state: PageState, folder: string, now: number): string[] {
  const own = rankHistory(activitiesIn(state, folder), now);
  const all = rankHistory(activitiesIn(state, null), now);
  const seen = new Set(own);
  return [...own, ...all.filter((c) => !seen.has(c))];
}

// The folder's run commands, newest first, each once.
export function folderCommandHistory(state: PageState, folder: string): string[] {
  const runs: { command: string; at: number }[] = [];
  for (const a of activitiesIn(state, folder)) {
    for (const r of a.runs ?? []) {
      const command = (r.command ?? "").trim();
      if (command) runs.push({ command, at: r.startedAt ?? a.createdAt });
    }
  }
  runs.sort((a, b) => b.at - a.at);
  return [...new Set(runs.map((r) => r.command))];
}

export function rankByHistory(items: CompletionItem[], before: string, history: string[]): CompletionItem[] {
  if (items.length < 2 || history.length === 0) return items;
  const rankOf = (item: CompletionItem) => {
    const whole = before + item.insert;
    const dirLike = /[\\/]$/.test(item.insert);
    const at = history.findIndex((c) => {
      if (!c.startsWith(whole)) return false;
      const next = c.charAt(whole.length);
      return dirLike || next === "" || /\s/u.test(next);
    });
    return at < 0 ? Number.MAX_SAFE_INTEGER : at;
  };
  return items
    .map((item, i) => ({ item, i, rank: rankOf(item) }))
    .sort((a, b) => a.rank - b.rank || a.i - b.i)
    .map((x) => x.item);
}

export function withTrailingSpace(text: string, item: CompletionItem): string {
  return item.kind === "folder" || /[\\/=:]$/.test(item.insert) ? text : text + " ";
}

export interface Ghost {
  suffix: string;
  // The whole text after accepting, and the item it came from (history ghosts have none).
  accepted: string;
  item: CompletionItem | null;
}

export function ghostSuggestion(text: string, history: string[], result: { text: string; completion: Completion } | null): Ghost | null {
  if (text.trim() === "" || text.includes("\n")) return null;
  const fromHistory = history.find((c) => !c.includes("\n") && c.startsWith(text) && c.length > text.length);
  if (fromHistory) return { suffix: fromHistory.slice(text.length), accepted: fromHistory, item: null };
  if (!result || result.text !== text) return null;
  const { token, start, items } = result.completion;
  const lower = token.toLowerCase();
  const item = items.find((i) => i.insert.toLowerCase().startsWith(lower) && i.insert.length > token.length);
  if (!item) return null;
  return { suffix: item.insert.slice(token.length), accepted: text.slice(0, start) + item.insert, item };
}

export function nextWord(suffix: string): string {
  const m = /^\s*[^\s\\/]*[\s\\/]?/u.exec(suffix);
  return m ? m[0] : "";
}

export function commonPrefix(inserts: string[]): string {
  if (inserts.length === 0) return "";
  const first = Array.from(inserts[0]);
  let n = first.length;
  for (const other of inserts.slice(1)) {
    const chars = Array.from(other);
    let i = 0;
    while (i < n && i < chars.length && chars[i].toLowerCase() === first[i].toLowerCase()) i++;
    n = i;
  }
  return first.slice(0, n).join("");
}

// Ranges of `label` to highlight for the typed token.
export function highlightMatch(label: string, token: string): [number, number][] {
  const t = token.replace(/^["']/, "").replace(/^.*[\\/]/, "").toLowerCase();
  if (!t) return [];
  const l = label.toLowerCase();
  if (l.startsWith(t)) return [[0, t.length]];
  const strip = (s: string) => s.replace(/^[-/]+/, "");
  const ls = strip(l);
  const ts = strip(t);
  if (ts && ls.startsWith(ts)) {
    const from = l.length - ls.length;
    return [[from, from + ts.length]];
  }
  const ranges: [number, number][] = [];
  let from = 0;
  for (const ch of t) {
    const at = l.indexOf(ch, from);
    if (at < 0) return [];
    const last = ranges[ranges.length - 1];
    if (last && last[1] === at) last[1] = at + ch.length;
    else ranges.push([at, at + ch.length]);
    from = at + ch.length;
  }
  return ranges;
}

// Programs that, given no file, read what the person types.
const STDIN_READERS = new Set(["cat", "tee", "sort", "wc", "head", "tail", "read", "bc", "tr", "grep", "sed", "awk", "uniq", "rev", "nl"]);

// Whether a busy command is plainly waiting for the person: its unfinished last line asks
// something ("¿Continuar? [s/N] ", "Nombre: "), or it printed nothing and is a reader of typed
// input called without a file to read ("cat", "cat > notas.txt", "sort -r").
export function waitsForInput(command: string, output: { text: string; pending: string } | undefined): boolean {
  const pending = output?.pending ?? "";
  if (pending.trim() !== "") return looksLikePrompt(pending) || /(?::\s*(?:\([^)]*\))?|>)\s*$/u.test(pending);
  if ((output?.text ?? "") !== "") return false;
  const words = command.trim().split(/\s+/u);
  if (!STDIN_READERS.has(words[0] ?? "")) return false;
  const rest = words.slice(1);
  // Options, and a redirection of the output with its target, leave the input to the person.
  for (let i = 0; i < rest.length; i++) {
    const w = rest[i];
    if (/^>>?$/.test(w)) i += 1;
    else if (!/^-|^>>?\S/.test(w) && !(words[0] === "read")) return false;
  }
  return true;
}

export interface PlaceholderInput {
  toolsOpen: boolean;
  answeringAgent: boolean;
  confirmCommand: string | null;
  locked: boolean;
  secret: boolean;
  programLabel: string | null;
  replying: boolean;
  busyCommand: string | null;
  screenLabel: string | null;
  routeHint: string | null;
  mode: "cmd" | "ai";
}

export function composerPlaceholder(p: PlaceholderInput): string {
  if (p.toolsOpen) return "Buscar herramienta o acción";
  if (p.answeringAgent) return "Responde al agente…";
  if (p.confirmCommand !== null && !p.locked) return "Intro ejecuta · Esc descarta";
  if (p.secret) return "Contraseña";
  if (p.programLabel) return `Escribe en ${p.programLabel}`;
  if (p.replying && p.busyCommand) return `Responder a ${p.busyCommand}`;
  if (p.screenLabel) return `Escribe en ${p.screenLabel}`;
  if (p.routeHint) return p.routeHint;
  return p.mode === "cmd" ? "Escribe un comando" : "Pídele una tarea al agente";
}

export const KIND_LABELS: Record<string, string> = {
  folder: "Carpeta",
  file: "Archivo",
  branch: "Rama",
  script: "Script",
  command: "Subcomando",
  option: "Opción",
  program: "Programa",
  remote: "Remoto",
  tag: "Etiqueta",
  commit: "Commit",
  stash: "Guardado",
  package: "Paquete",
  container: "Contenedor",
  image: "Imagen",
  service: "Servicio",
  host: "Equipo",
  target: "Objetivo",
  variable: "Variable",
};

export function kindLabel(kind: string): string {
  return Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind] : kind;
}
