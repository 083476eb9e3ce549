// Matching as a person expects it: "camion" finds "Camión". Texts compare in a folded form
// (canonical decomposition, combining marks removed, lower case).
//
// Outputs are long, so they are not folded to be searched: the folded query becomes a pattern
// over the original text instead, each of its characters standing for every character that folds
// to it, combining marks allowed between them. A match's position is then a position in the
// original text, which the snippets and highlights need. A long query's pattern covers its first
// characters; the rest is compared character by character from where that part matched.

// Final sigma lowers by context in a whole text; one rule for every place keeps a folded text
// the same as its characters folded one by one.
export function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase().replace(/ς/g, "σ");
}

// Every character of the alphabetic blocks by the one character it folds to.
let variants: Map<string, string[]> | null = null;
function variantTable(): Map<string, string[]> {
  if (variants) return variants;
  variants = new Map();
  const add = (from: number, to: number) => {
    for (let cp = from; cp <= to; cp++) {
      if (cp >= 0xd800 && cp <= 0xdfff) continue;
      const c = String.fromCodePoint(cp);
      const f = fold(c);
      if (f === "" || f === c || [...f].length !== 1) continue;
      let list = variants!.get(f);
      if (!list) variants!.set(f, (list = []));
      list.push(c);
    }
  };
  add(0x41, 0x5a);
  add(0xc0, 0x58f);
  add(0x10a0, 0x10ff);
  add(0x13a0, 0x13ff);
  add(0x1e00, 0x1fff);
  add(0x2c00, 0x2d2f);
  add(0xa640, 0xa7ff);
  add(0xff21, 0xff3a);
  return variants;
}

// Every code unit written as an escape, so no character of a query can mean anything to the
// pattern. The pattern runs without the Unicode flag, which the window's engine matches several
// times faster; characters beyond the basic plane go in as their two code units.
const unit = (c: string) => Array.from({ length: c.length }, (_, i) => `\\u${c.charCodeAt(i).toString(16).padStart(4, "0")}`).join("");

// The combining marks of the basic plane as one class, built once from the engine's own table.
let marks: string | null = null;
function markClass(): string {
  if (marks !== null) return marks;
  const isMark = /\p{M}/u;
  const ranges: string[] = [];
  for (let cp = 0; cp <= 0xffff; cp++) {
    if (!isMark.test(String.fromCharCode(cp))) continue;
    let end = cp;
    while (end < 0xffff && isMark.test(String.fromCharCode(end + 1))) end++;
    ranges.push(end === cp ? unit(String.fromCharCode(cp)) : `${unit(String.fromCharCode(cp))}-${unit(String.fromCharCode(end))}`);
    cp = end;
  }
  return (marks = `[${ranges.join("")}]`);
}

let anyMark: RegExp | null = null;

// Whether a text holds a combining mark at all: one without needs no marks between the letters
// of a match, and the pattern without them is several times faster on long outputs.
export function hasMarks(text: string): boolean {
  return (anyMark ??= new RegExp(markClass())).test(text);
}

// One character of the query: a class of everything that folds to it, or the forms of a
// character that decomposes into several (a Hangul syllable).
function partOf(ch: string, f: string, table: Map<string, string[]>): string {
  if ([...f].length !== 1) return `(?:${unit(ch)}|${unit(ch.normalize("NFD"))})`;
  const all = [f, ...(table.get(f) ?? [])];
  const single = all.filter((c) => c.length === 1);
  const pairs = all.filter((c) => c.length > 1);
  const cls = single.length ? `[${single.map(unit).join("")}]` : "";
  if (pairs.length === 0) return cls;
  return `(?:${[...(cls ? [cls] : []), ...pairs.map(unit)].join("|")})`;
}

export interface Matcher {
  // The folded query; empty when nothing is left to look for.
  folded: string;
  // The pattern of the query's first characters, the same for a text without marks, and what
  // the rest folds to.
  head: RegExp;
  bare: RegExp;
  tail: string;
}

const HEAD_PARTS = 16;

export function matcher(query: string): Matcher {
  const table = variantTable();
  const parts: string[] = [];
  let folded = "";
  let tail = "";
  for (const ch of query.normalize("NFC")) {
    const f = fold(ch);
    if (f === "") continue;
    folded += f;
    if (parts.length >= HEAD_PARTS) tail += f;
    else parts.push(partOf(ch, f, table));
  }
  const pattern = (source: string) => new RegExp(source === "" ? "(?!)" : source, "g");
  return { folded, head: pattern(parts.join(`${markClass()}*`)), bare: pattern(parts.join("")), tail };
}

// Where the tail ends when `text` goes on with it from `from`, or -1.
function tailEnd(text: string, from: number, tail: string): number {
  let k = 0;
  let p = from;
  while (k < tail.length) {
    if (p >= text.length) return -1;
    const cp = text.codePointAt(p)!;
    const c = String.fromCodePoint(cp);
    p += c.length;
    const f = fold(c);
    if (f === "") continue;
    if (!tail.startsWith(f, k)) return -1;
    k += f.length;
  }
  return p;
}

// The first match in `text` from `from`: its start and end, or null. `marked` false says the
// text holds no combining mark.
export function findIn(text: string, m: Matcher, from = 0, marked = true): [number, number] | null {
  const re = marked ? m.head : m.bare;
  re.lastIndex = from;
  for (;;) {
    const hit = re.exec(text);
    if (!hit) return null;
    const end = hit.index + hit[0].length;
    if (m.tail === "") return [hit.index, end];
    const last = tailEnd(text, end, m.tail);
    if (last >= 0) return [hit.index, last];
    re.lastIndex = hit.index + (text.codePointAt(hit.index)! > 0xffff ? 2 : 1);
  }
}

export function contains(text: string | null | undefined, m: Matcher): boolean {
  if (!text || m.folded === "") return false;
  return findIn(text, m) !== null;
}
