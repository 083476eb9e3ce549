// Output events coalesced per animation frame: a busy run sends tens of them a second, and the
// page needs its live output once per frame. Output of one run is joined as the core joins it
// (texts appended, the last pending line kept); any other event first applies what waits, so
// nothing is applied out of order for an activity.

import { isPlainObject } from "../storage";
import type { EngineEvent } from "../types";

type OutputEvent = Extract<EngineEvent, { kind: "output" }>;

export function perFrame(apply: (event: EngineEvent | unknown) => void, nextFrame: (run: () => void) => void = requestAnimationFrame): (event: EngineEvent | unknown) => void {
  // By activity id, in arrival order.
  const waiting = new Map<string, OutputEvent>();
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    const events = [...waiting.values()];
    waiting.clear();
    for (const e of events) apply(e);
  };
  return (raw) => {
    const ev = raw as EngineEvent;
    if (!isPlainObject(raw) || ev.kind !== "output" || typeof ev.id !== "string") {
      flush();
      apply(raw);
      return;
    }
    const held = waiting.get(ev.id);
    if (held && held.run === ev.run) {
      // What came before a cut is not followed by this text: it goes, as the store would drop it.
      if (ev.cut === true) {
        held.text = String(ev.text ?? "");
        held.cut = true;
      } else held.text = String(held.text ?? "") + String(ev.text ?? "");
      held.pending = String(ev.pending ?? "");
    } else {
      // Another run of the same activity: the earlier one's output goes first.
      if (held) flush();
      waiting.set(ev.id, { ...ev });
    }
    if (!scheduled) {
      scheduled = true;
      nextFrame(flush);
    }
  };
}
