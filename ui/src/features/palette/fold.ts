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

const CLASS_SPECIAL = /[\\\]\[^-]/g;
const PATTERN_SPECIAL = /[.*+?^${}()|[\]\\/]/g;

function classOf(chars: string[]): string {
  return `[${chars.map((c) => c.replace(CLASS_SPECIAL, "\\$&")).join("")}]`;
}

export interface Matcher {
  // The folded query; empty when nothing is left to look for.
  folded: string;
  // The pattern of the query's first characters, and what the rest folds to.
  head: RegExp;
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
    if (parts.length >= HEAD_PARTS) {
      tail += f;
      continue;
    }
    if ([...f].length === 1) {
      parts.push(classOf([f, ...(table.get(f) ?? [])]));
    } else {
      // A character that decomposes into several letters (a Hangul syllable): either form.
      const nfd = ch.normalize("NFD");
      parts.push(`(?:${ch.replace(PATTERN_SPECIAL, "\\$&")}|${nfd.replace(PATTERN_SPECIAL, "\\$&")})`);
    }
  }
  const source = parts.join("\\p{M}*");
  return { folded, head: new RegExp(source === "" ? "(?!)" : source, "gu"), tail };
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

// The first match in `text` from `from`: its start and end, or null.
export function findIn(text: string, m: Matcher, from = 0): [number, number] | null {
  const re = m.head;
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
