import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { keptOutput } from "./kept-output";
import { applyEvent, getState, loadSnapshot, resetStore } from "./store";
import { emptySnapshot, FakeCore } from "./testing/fakeCore";
import { activity, termRun } from "./testing/fixtures";

let core: FakeCore;

beforeEach(() => {
  resetStore();
  core = new FakeCore().install();
  core.on("run_output", (args) => ({ output: `entera de ${args.id}:${args.run}`, truncated: false }));
});
afterEach(() => core.uninstall());

const cut = () => activity({ id: "a", runs: [termRun({ output: "cola", truncated: true, running: false }), termRun({ output: "corta", truncated: false, running: false })] });

describe("a run's whole kept output", () => {
  it("a loaded record with a cut run asks the core once, however many views want it", async () => {
    loadSnapshot(emptySnapshot({ activities: [cut()] }));
    const a = getState().activities.a;
    const [one, two] = await Promise.all([keptOutput(a, 0), keptOutput(a, 0)]);
    expect(one).toEqual({ output: "entera de a:0", truncated: false });
    expect(two).toBe(one);
    expect(core.callsOf("run_output").map((c) => c.args)).toEqual([{ id: "a", run: 0 }]);
  });

  it("an uncut run, or a record an event brought since, is already whole", async () => {
    loadSnapshot(emptySnapshot({ activities: [cut()] }));
    expect(await keptOutput(getState().activities.a, 1)).toEqual({ output: "corta", truncated: false });
    applyEvent({ kind: "snapshot", activity: cut() });
    expect(await keptOutput(getState().activities.a, 0)).toEqual({ output: "cola", truncated: true });
    expect(core.callsOf("run_output")).toHaveLength(0);
  });

  it("the core's refusal reaches the caller", async () => {
    core.on("run_output", () => {
      throw "Ese bloque ya no existe.";
    });
    loadSnapshot(emptySnapshot({ activities: [cut()] }));
    await expect(keptOutput(getState().activities.a, 0)).rejects.toBe("Ese bloque ya no existe.");
  });
});
