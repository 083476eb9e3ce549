// The output of the command an activity runs now, as the events bring it, kept under a byte
// cap: the tail survives, cut at a character boundary.

export const LIVE_OUTPUT_LIMIT = 524288;

export interface LiveOutput {
  run: number;
  text: string;
  textBytes: number;
  pending: string;
  truncated: boolean;
  at: number;
  // UTF-16 units of complete lines received for the run so far, cut or not: where `text` ends in
  // the run's whole output, so a reader can go on from where it stopped.
  received: number;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export function utf8Length(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 4;
      i += 1;
    } else n += 3;
  }
  return n;
}

// The last `keep` bytes of the text's UTF-8 form, starting at a whole character.
function utf8Tail(text: string, keep: number): string {
  const bytes = encoder.encode(text);
  let from = Math.max(0, bytes.length - keep);
  while (from < bytes.length && (bytes[from] & 0xc0) === 0x80) from += 1;
  return decoder.decode(bytes.subarray(from));
}

function lastChars(text: string, count: number): string {
  if (text.length <= count) return text;
  // Walked back from the end: splitting the whole text into characters cost a busy terminal's
  // output events tens of milliseconds each.
  let from = text.length;
  for (let n = 0; n < count && from > 0; n++) {
    from -= 1;
    if (from > 0 && (text.charCodeAt(from) & 0xfc00) === 0xdc00 && (text.charCodeAt(from - 1) & 0xfc00) === 0xd800) from -= 1;
  }
  return text.slice(from);
}

// `cut`: the core left out output before `text`; what is held would not join it, so it goes.
export function mergeLiveOutput(entry: LiveOutput | undefined, run: number, text: string, pending: string, cut = false): LiveOutput {
  const same = entry && entry.run === run ? entry : undefined;
  const prev = cut ? undefined : same;
  const pendingBytes = utf8Length(pending);
  const budget = Math.max(0, LIVE_OUTPUT_LIMIT - pendingBytes);
  let out = (prev?.text ?? "") + text;
  let outBytes = (prev?.textBytes ?? 0) + utf8Length(text);
  let truncated = cut || (prev?.truncated ?? false);
  if (outBytes > budget) {
    out = utf8Tail(lastChars(out, LIVE_OUTPUT_LIMIT), Math.floor(budget * 0.875));
    outBytes = utf8Length(out);
    truncated = true;
  }
  let pend = pending;
  if (pendingBytes > LIVE_OUTPUT_LIMIT) {
    pend = utf8Tail(pending, LIVE_OUTPUT_LIMIT);
    truncated = true;
  }
  const received = (same?.received ?? 0) + text.length;
  return { run, text: out, textBytes: outBytes, pending: pend, truncated, at: Date.now(), received };
}
