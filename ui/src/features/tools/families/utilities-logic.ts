// The text utilities, computed in the page: JSON laid out without being turned into values (so
// number texts and repeated keys stay exactly as typed), a line diff, Base64, digests and ids, and
// the text of a command flow.

export const MAX_DEPTH = 512;
export const MAX_OUTPUT = 4_000_000;
export const MAX_DIFF_LINES = 1500;
export const MAX_TEXT = 200_000;

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

const ok = <T>(value: T): Outcome<T> => ({ ok: true, value });
const fail = <T>(error: string): Outcome<T> => ({ ok: false, error });

// ---- JSON ----

const TOO_DEEP = `El documento supera los ${MAX_DEPTH} niveles de anidación.`;
const TOO_BIG = "El resultado es demasiado grande. Prueba a compactarlo.";

const isSpace = (c: number) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
const isDigit = (c: number) => c >= 0x30 && c <= 0x39;
const isHex = (c: number) => isDigit(c) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);

function shown(text: string, at: number): string {
  const c = text.codePointAt(at) ?? 0;
  if (c < 0x20 || c === 0x7f) return `U+${c.toString(16).toUpperCase().padStart(4, "0")}`;
  return `«${String.fromCodePoint(c)}»`;
}

class JsonFault {
  constructor(
    readonly at: number,
    readonly message: string,
  ) {}
}

// Where a string starting at `at` (its opening quote) ends, one past its closing quote.
function stringEnd(text: string, at: number): number {
  let i = at + 1;
  for (;;) {
    if (i >= text.length) throw new JsonFault(i, "falta cerrar la cadena");
    const c = text.charCodeAt(i);
    if (c === 0x22) return i + 1;
    if (c < 0x20) throw new JsonFault(i, `carácter de control ${shown(text, i)} dentro de una cadena`);
    if (c !== 0x5c) {
      i += 1;
      continue;
    }
    const e = text.charCodeAt(i + 1);
    if (e === 0x75) {
      for (let k = 2; k < 6; k++) if (!isHex(text.charCodeAt(i + k))) throw new JsonFault(i, "secuencia \\u no válida");
      i += 6;
    } else if (e === 0x22 || e === 0x5c || e === 0x2f || e === 0x62 || e === 0x66 || e === 0x6e || e === 0x72 || e === 0x74) {
      i += 2;
    } else throw new JsonFault(i, "secuencia de escape no válida");
  }
}

// Where the number starting at `at` ends; the grammar of RFC 8259.
function numberEnd(text: string, at: number): number {
  let i = at;
  if (text.charCodeAt(i) === 0x2d) i += 1;
  if (text.charCodeAt(i) === 0x30) i += 1;
  else if (isDigit(text.charCodeAt(i))) while (isDigit(text.charCodeAt(i))) i += 1;
  else throw new JsonFault(i, "número no válido");
  if (text.charCodeAt(i) === 0x2e) {
    i += 1;
    if (!isDigit(text.charCodeAt(i))) throw new JsonFault(i, "faltan cifras tras el punto decimal");
    while (isDigit(text.charCodeAt(i))) i += 1;
  }
  const e = text.charCodeAt(i);
  if (e === 0x65 || e === 0x45) {
    i += 1;
    const s = text.charCodeAt(i);
    if (s === 0x2b || s === 0x2d) i += 1;
    if (!isDigit(text.charCodeAt(i))) throw new JsonFault(i, "faltan cifras en el exponente");
    while (isDigit(text.charCodeAt(i))) i += 1;
  }
  return i;
}

function valueEnd(text: string, at: number): number {
  const c = text.charCodeAt(at);
  if (c === 0x22) return stringEnd(text, at);
  if (c === 0x2d || isDigit(c)) return numberEnd(text, at);
  for (const word of ["true", "false", "null"]) if (text.startsWith(word, at)) return at + word.length;
  if (at >= text.length) throw new JsonFault(at, "falta un valor al final del texto");
  throw new JsonFault(at, `se esperaba un valor y hay ${shown(text, at)}`);
}

function skipSpace(text: string, at: number): number {
  while (at < text.length && isSpace(text.charCodeAt(at))) at += 1;
  return at;
}

// The whole text must be one JSON value. A loop over an explicit stack, so no depth of nesting
// can exhaust the page's own stack.
function validate(text: string): void {
  const open: number[] = []; // the closing brackets still owed, innermost last
  let expect: "value" | "key" | "after" = "value";
  let i = 0;
  for (;;) {
    i = skipSpace(text, i);
    const c = text.charCodeAt(i);
    if (expect === "value") {
      if (c === 0x7b || c === 0x5b) {
        const close = c === 0x7b ? 0x7d : 0x5d;
        i = skipSpace(text, i + 1);
        if (text.charCodeAt(i) === close) {
          i += 1;
          expect = "after";
        } else {
          open.push(close);
          expect = c === 0x7b ? "key" : "value";
        }
        continue;
      }
      i = valueEnd(text, i);
      expect = "after";
      continue;
    }
    if (expect === "key") {
      if (c !== 0x22) {
        if (i >= text.length) throw new JsonFault(i, "falta el nombre de una clave al final del texto");
        throw new JsonFault(i, `se esperaba el nombre de una clave entre comillas y hay ${shown(text, i)}`);
      }
      i = skipSpace(text, stringEnd(text, i));
      if (text.charCodeAt(i) !== 0x3a) {
        if (i >= text.length) throw new JsonFault(i, "falta «:» tras la clave");
        throw new JsonFault(i, `se esperaba «:» tras la clave y hay ${shown(text, i)}`);
      }
      i += 1;
      expect = "value";
      continue;
    }
    const close = open[open.length - 1];
    if (close === undefined) break;
    if (c === close) {
      open.pop();
      i += 1;
    } else if (c === 0x2c) {
      i += 1;
      expect = close === 0x7d ? "key" : "value";
    } else if (i >= text.length) {
      throw new JsonFault(i, close === 0x7d ? "falta cerrar un objeto con «}»" : "falta cerrar una lista con «]»");
    } else {
      throw new JsonFault(i, `se esperaba «,» o «${close === 0x7d ? "}" : "]"}» y hay ${shown(text, i)}`);
    }
  }
  if (i < text.length) throw new JsonFault(i, `sobra texto tras el documento: ${shown(text, i)}`);
}

function faultText(text: string, fault: JsonFault): string {
  const before = text.slice(0, Math.min(fault.at, text.length));
  const lines = before.split(/\r\n|\r|\n/);
  const last = lines[lines.length - 1] ?? "";
  let column = 1;
  for (const _ of last) column += 1;
  return `JSON no válido · línea ${lines.length}, columna ${column} · ${fault.message}`;
}

// Counted in code points, as every length limit of the page.
function charCount(token: string): number {
  let n = token.length;
  for (let i = 0; i < token.length; i++) {
    const c = token.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) n -= 1;
  }
  return n;
}

// The sentence formatJson would fail with for this text's syntax, or null: the body check of the
// HTTP tool, which needs no laid-out copy.
export function jsonError(text: string): string | null {
  try {
    validate(text);
    return null;
  } catch (e) {
    if (e instanceof JsonFault) return faultText(text, e);
    throw e;
  }
}

export interface Formatted {
  text: string;
  repeated: string[];
}

export function formatJson(text: string, indent: boolean): Outcome<Formatted> {
  try {
    validate(text);
  } catch (e) {
    if (e instanceof JsonFault) return fail(faultText(text, e));
    throw e;
  }
  const out: string[] = [];
  let size = 0;
  const levels: Set<string>[] = [];
  const repeated = new Set<string>();
  const write = (piece: string) => {
    out.push(piece);
    size += charCount(piece);
    if (size > MAX_OUTPUT) throw TOO_BIG;
  };
  const lineBreak = () => {
    if (indent) write("\n" + "  ".repeat(levels.length));
  };
  // Tokens, read from the validated text: strings, single structural characters, other runs.
  let i = 0;
  const next = (): string | null => {
    i = skipSpace(text, i);
    if (i >= text.length) return null;
    const c = text.charCodeAt(i);
    const start = i;
    if (c === 0x22) i = stringEnd(text, i);
    else if (c === 0x7b || c === 0x7d || c === 0x5b || c === 0x5d || c === 0x2c || c === 0x3a) i += 1;
    else while (i < text.length && !isSpace(text.charCodeAt(i)) && !"{}[],:".includes(text[i])) i += 1;
    return text.slice(start, i);
  };
  try {
    let token = next();
    while (token !== null) {
      const after = next();
      if (token === "{" || token === "[") {
        write(token);
        if (after === "}" || after === "]") {
          write(after);
          token = next();
          continue;
        }
        if (levels.length >= MAX_DEPTH) throw TOO_DEEP;
        levels.push(new Set());
        lineBreak();
      } else if (token === "}" || token === "]") {
        levels.pop();
        lineBreak();
        write(token);
      } else if (token === ",") {
        write(token);
        lineBreak();
      } else if (token === ":") {
        write(indent ? ": " : ":");
      } else {
        if (after === ":") {
          // The key as JSON reads it, so "\u0061" and "a" are the same key.
          const key = JSON.parse(token) as string;
          const level = levels[levels.length - 1];
          if (level?.has(key)) repeated.add(key);
          else level?.add(key);
        }
        write(token);
      }
      token = after;
    }
  } catch (e) {
    if (e === TOO_DEEP || e === TOO_BIG) return fail(e);
    throw e;
  }
  return ok({ text: out.join(""), repeated: [...repeated] });
}

// ---- line diff ----

export function lineDiff(first: string, second: string): Outcome<string> {
  const a = first.split(/\r?\n/);
  const b = second.split(/\r?\n/);
  if (a.length > MAX_DIFF_LINES || b.length > MAX_DIFF_LINES) return fail("Admite hasta 1500 líneas por texto.");
  const n = a.length;
  const m = b.length;
  const w = m + 1;
  // common[i][j]: the longest common subsequence of a[i..] and b[j..].
  const common = new Uint16Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--)
    for (let j = m - 1; j >= 0; j--)
      common[i * w + j] = a[i] === b[j] ? common[(i + 1) * w + j + 1] + 1 : Math.max(common[(i + 1) * w + j], common[i * w + j + 1]);
  const out: string[] = [];
  let i = 0;
  let j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] === b[j]) {
      out.push(`  ${a[i]}`);
      i += 1;
      j += 1;
    } else if (j >= m || (i < n && common[(i + 1) * w + j] >= common[i * w + j + 1])) {
      out.push(`- ${a[i]}`);
      i += 1;
    } else {
      out.push(`+ ${b[j]}`);
      j += 1;
    }
  }
  return ok(out.join("\n"));
}

export function lineCount(text: string): number {
  return text === "" ? 0 : text.split(/\r?\n/).length;
}

// ---- Base64 ----

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export function encodeBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  // In slices: one call with every byte as an argument overflows the stack on long texts.
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

export function decodeBase64(text: string): Outcome<string> {
  // Pasted Base64 is often broken into lines.
  const compact = text.replace(/[\t\n\f\r ]+/g, "");
  if (!BASE64.test(compact)) return fail("Base64 no válido. Revisa los caracteres y el relleno.");
  const binary = atob(compact);
  const bytes = new Uint8Array(binary.length);
  for (let k = 0; k < binary.length; k++) bytes[k] = binary.charCodeAt(k);
  try {
    return ok(new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes));
  } catch {
    return fail("El contenido es binario o no usa UTF-8.");
  }
}

// ---- digests and ids ----

export const HASH_OPTIONS = ["SHA-256", "SHA-384", "SHA-512"] as const;

export function hashBits(option: string): number {
  return option === "SHA-384" ? 384 : option === "SHA-512" ? 512 : 256;
}

export async function digestHex(option: string, text: string): Promise<string> {
  const digest = await crypto.subtle.digest(`SHA-${hashBits(option)}`, new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

// The digest a file-hash command printed: the first run of exactly bits/4 hexadecimal digits.
export function pickDigest(output: string, bits: number): string | null {
  const runs = output.match(/[0-9A-Fa-f]+/g) ?? [];
  const found = runs.find((r) => r.length === bits / 4);
  return found ? found.toLowerCase() : null;
}

export function sameDigest(result: string, expected: string): boolean {
  return result.trim().toLowerCase() === expected.trim().toLowerCase();
}

export function uuids(count: number): string {
  return Array.from({ length: count }, () => crypto.randomUUID()).join("\n");
}

export async function runTextUtility(tool: string, text: string, second: string, option: string): Promise<Outcome<string>> {
  switch (tool) {
    case "uuid":
      return ok(uuids(Number(option) || 1));
    case "json": {
      const r = formatJson(text, option !== "Compactar");
      return r.ok ? ok(r.value.text) : r;
    }
    case "base64":
      return option === "Decodificar" ? decodeBase64(text) : ok(encodeBase64(text));
    case "diff":
      return lineDiff(text, second);
    case "hash":
      return ok(await digestHex(option, text));
    default:
      return fail("Selecciona otra herramienta.");
  }
}

// ---- command flows ----

const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/u;

export function workflowText(steps: readonly string[]): string {
  const lines = steps.map((s) => s.trim());
  if (lines.length === 0 || lines.some((l) => l === "" || CONTROL.test(l))) return "";
  return lines.join("\n");
}

export interface StepRun {
  command: string;
  running?: boolean;
  exitCode?: number | null;
  interrupted?: boolean;
}

export type StepStatus =
  | { kind: "before" }
  | { kind: "pending" }
  | { kind: "running" }
  | { kind: "done" }
  | { kind: "failed"; code: number }
  // Its terminal went away (or the run was stopped) before the step ended.
  | { kind: "interrupted" };

// What step `index` shows while the panel shows a run of this flow that started at step `first`;
// `settled` once that activity no longer runs.
export function stepStatus(steps: readonly string[], index: number, first: number, runs: readonly StepRun[], settled = false): StepStatus {
  const run = runs[index - first];
  if (index < first || !run || run.command.trim() !== steps[index].trim()) return index < first ? { kind: "before" } : { kind: "pending" };
  if (run.running) return { kind: "running" };
  if (run.exitCode === 0) return { kind: "done" };
  if (typeof run.exitCode === "number") return { kind: "failed", code: run.exitCode };
  // The last run of a settled activity that ended without a code was cut off (its terminal closed).
  const cut = run.interrupted || (settled && index - first === runs.length - 1);
  return cut ? { kind: "interrupted" } : { kind: "pending" };
}
