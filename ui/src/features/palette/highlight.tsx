// A text with the matches of a query marked; outside text is always shown as text.

import type { Ref } from "preact";
import { printable } from "../../lib/printable";
import { findIn, type Matcher } from "./fold";

export function Highlighted({
  text,
  m,
  limit = 500,
  layout = false,
  first,
}: {
  text: string;
  m: Matcher | null;
  // Marks past this many are left out: a long output with a common query stays light.
  limit?: number;
  // Keeps tabs and line ends, for outputs.
  layout?: boolean;
  first?: Ref<HTMLElement>;
}) {
  const show = (t: string) => printable(t, layout);
  if (!m || m.folded === "") return <>{show(text)}</>;
  const parts: preact.ComponentChild[] = [];
  let at = 0;
  for (let n = 0; n < limit; n++) {
    const hit = findIn(text, m, at);
    if (!hit || hit[1] <= hit[0]) break;
    if (hit[0] > at) parts.push(show(text.slice(at, hit[0])));
    parts.push(
      <mark key={hit[0]} ref={n === 0 ? first : undefined}>
        {show(text.slice(hit[0], hit[1]))}
      </mark>,
    );
    at = hit[1];
  }
  parts.push(show(text.slice(at)));
  return <>{parts}</>;
}
