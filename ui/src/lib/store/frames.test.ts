import { describe, expect, it } from "vitest";
import type { EngineEvent } from "../types";
import { perFrame } from "./frames";

function harness() {
  const applied: EngineEvent[] = [];
  const frames: (() => void)[] = [];
  const handle = perFrame(
    (e) => applied.push(e as EngineEvent),
    (run) => frames.push(run),
  );
  const frame = () => frames.splice(0).forEach((run) => run());
  return { applied, frames, handle, frame };
}

const out = (id: string, run: number, text: string, pending = ""): EngineEvent => ({ kind: "output", id, run, text, pending });

describe("output events per animation frame", () => {
  it("a frame applies one joined event per run, in the order the runs first spoke", () => {
    const h = harness();
    h.handle(out("a", 0, "uno\n", "do"));
    h.handle(out("b", 0, "x\n"));
    h.handle(out("a", 0, "dos\n", "tr"));
    expect(h.applied).toEqual([]);
    expect(h.frames).toHaveLength(1);
    h.frame();
    expect(h.applied).toEqual([out("a", 0, "uno\ndos\n", "tr"), out("b", 0, "x\n")]);
    h.handle(out("a", 0, "tres\n"));
    h.frame();
    expect(h.applied.at(-1)).toEqual(out("a", 0, "tres\n"));
  });

  it("any other event, or another run of the activity, first applies what waits", () => {
    const h = harness();
    const snapshot = { kind: "removed", id: "b" } as EngineEvent;
    h.handle(out("a", 0, "uno\n"));
    h.handle(snapshot);
    expect(h.applied).toEqual([out("a", 0, "uno\n"), snapshot]);
    h.handle(out("a", 0, "dos\n"));
    h.handle(out("a", 1, "otra\n"));
    expect(h.applied.slice(2)).toEqual([out("a", 0, "dos\n")]);
    h.frame();
    expect(h.applied.slice(3)).toEqual([out("a", 1, "otra\n")]);
  });

  it("a cut delivery replaces the text joined before it in the frame, and says so", () => {
    const h = harness();
    h.handle(out("a", 0, "uno\n"));
    h.handle({ ...out("a", 0, "cola\n", "p"), cut: true });
    h.handle(out("a", 0, "más\n", "q"));
    h.frame();
    expect(h.applied).toEqual([{ ...out("a", 0, "cola\nmás\n", "q"), cut: true }]);
  });

  it("what is not an output event passes at once, malformed or not", () => {
    const h = harness();
    h.handle(null);
    h.handle({ kind: "output", run: 0 });
    expect(h.applied).toEqual([null, { kind: "output", run: 0 }]);
    expect(h.frames).toHaveLength(0);
  });
});
