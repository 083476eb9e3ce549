// The {{name}} placeholders of a saved command, found exactly as the core finds them: from each
// "{{" to the first "}}" after it. A page that matched them anywhere in the text would ask for
// values the core then never inserts ("{{{x}}}", "{{x{{y}}").

import { shellSyntax } from "./shell";

export const MAX_PLACEHOLDER_CHARS = 30;
export const MAX_VALUE_CHARS = 500;

const NAME = /^[\p{L}\p{N}_-]+$/u;
// The core trims by Unicode White_Space, which is not quite what String.prototype.trim removes.
const EDGE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;

export function trimSpace(text: string): string {
  return text.replace(EDGE_SPACE, "");
}

export function charCount(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

function validName(name: string): boolean {
  return NAME.test(name) && charCount(name) <= MAX_PLACEHOLDER_CHARS;
}

interface Candidate {
  closed: boolean;
  name: string | null;
  end: number;
}

function candidateAt(text: string, open: number): Candidate {
  const close = text.indexOf("}}", open + 2);
  if (close < 0) return { closed: false, name: null, end: 0 };
  const name = trimSpace(text.slice(open + 2, close));
  return { closed: true, name: validName(name) ? name : null, end: close + 2 };
}

export function placeholdersOf(text: string): string[] {
  const names: string[] = [];
  let at = 0;
  while ((at = text.indexOf("{{", at)) >= 0) {
    const c = candidateAt(text, at);
    if (!c.closed) break;
    if (c.name !== null && !names.includes(c.name)) names.push(c.name);
    at = c.end;
  }
  return names;
}

// Every placeholder with a non-blank value takes it, trimmed (and passed through `quote`); the
// others stay as written. A "{{" that starts no placeholder is copied alone, so a "{{" further
// inside its candidate may still start one, as in the core.
export function fillPlaceholders(
  text: string,
  values: Readonly<Record<string, string>>,
  quote: (value: string) => string = (v) => v,
): string {
  const given = new Map<string, string>();
  for (const name of placeholdersOf(text)) {
    if (!Object.hasOwn(values, name)) continue;
    const v = trimSpace(values[name]);
    if (v) given.set(name, quote(v));
  }
  if (given.size === 0) return text;
  let out = "";
  let from = 0;
  let at = 0;
  while ((at = text.indexOf("{{", at)) >= 0) {
    const c = candidateAt(text, at);
    const value = c.closed && c.name !== null ? given.get(c.name) : undefined;
    if (value === undefined) {
      at += 2;
      continue;
    }
    out += text.slice(from, at) + value;
    from = at = c.end;
  }
  return out + text.slice(from);
}

// What the core refuses in a value besides its length: line breaks and every control but the
// tab, the line and paragraph separators and the direction controls.
const REFUSED = /[\u0000-\u0008\u000a-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/;

// The core's refusal of a value, in its words; null when the value will be taken.
export function valueProblem(name: string, value: string): string | null {
  const v = trimSpace(value);
  if (!v) return `Falta el dato «${name}».`;
  if (REFUSED.test(v) || charCount(v) > MAX_VALUE_CHARS) {
    return `El dato «${name}» debe ser una sola línea (máximo ${MAX_VALUE_CHARS} caracteres).`;
  }
  return null;
}

// A value as the core puts it into the line for the terminal's shell, so that what the person
// reads under "Se ejecutará" is what runs. Only a tab can reach here among the characters that
// need an escape: the others make the core refuse the value.
const ESCAPE = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;

export function quoteValue(value: string, shellName: string): string {
  const powershell = shellSyntax(shellName) === "powershell";
  const single = (t: string) =>
    powershell ? `'${t.replace(/['\u2018\u2019\u201a\u201b]/g, (q) => q + q)}'` : `'${t.replaceAll("'", "'\\''")}'`;
  if (!ESCAPE.test(value)) return single(value);
  const hex = (c: string, width: number) => c.codePointAt(0)!.toString(16).padStart(width, "0");
  if (powershell) {
    const parts = value.split(new RegExp(`(${ESCAPE.source})`)).filter((p) => p !== "");
    return `(${parts.map((p) => (ESCAPE.test(p) ? `[char]0x${hex(p, 4).toUpperCase()}` : single(p))).join("+")})`;
  }
  if (/\b(bash|zsh)\b/i.test(shellName)) {
    let out = "";
    for (const c of value) {
      if (c === "\\" || c === "'") out += "\\" + c;
      else if (ESCAPE.test(c)) out += c.codePointAt(0)! < 0x80 ? `\\x${hex(c, 2)}` : `\\u${hex(c, 4)}`;
      else out += c;
    }
    return `$'${out}'`;
  }
  // Other shells: the text out of printf, every byte printf would read as more than itself in octal.
  let out = "";
  const bytes = (c: string) => [...new TextEncoder().encode(c)].map((b) => "\\" + b.toString(8).padStart(3, "0")).join("");
  let first = true;
  for (const c of value) {
    if (c === "%") out += "%%";
    else if (c === "\\") out += "\\\\";
    else if (c === "'" || ESCAPE.test(c) || (first && c === "-")) out += bytes(c);
    else out += c;
    first = false;
  }
  return `"$(printf '${out}')"`;
}
