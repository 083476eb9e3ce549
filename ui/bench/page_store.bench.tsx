// The page store's start-up work with a full profile: 3,000 activities and 10 terminals. The
// baseline is parsing the same snapshot's JSON text, which the page cannot avoid; the figure is
// how much loading it into the store costs on top.
//
//   cd ui && npx vitest bench --run bench/

import { render } from "preact";
import { act } from "preact/test-utils";
import { bench, describe } from "vitest";
import { Composer } from "../src/features/composer";
import { applyEvent, loadSnapshot, resetStore } from "../src/lib/store";
import { emptySnapshot } from "../src/lib/testing/fakeCore";
import { activity, session, termRun } from "../src/lib/testing/fixtures";

// Smoke mode (TEVASK_BENCH_SMOKE=1): each bench runs a couple of times, to show it still runs.
const smoke = typeof process !== "undefined" && process.env.TEVASK_BENCH_SMOKE === "1";
const brief = smoke ? { time: 0, iterations: 2, warmupTime: 0, warmupIterations: 0 } : {};

const folders = Array.from({ length: 10 }, (_, i) => `/home/ana/proyecto-${i}`);
const snapshot = emptySnapshot({
  folder: folders[0],
  folders,
  activities: Array.from({ length: 3000 }, (_, i) =>
    activity({
      id: `a${i}`,
      folder: folders[i % 10],
      runs: [termRun({ running: false, exitCode: 0, durationMs: 1200, output: "línea de salida\n".repeat(40) })],
    }),
  ),
  sessions: folders.map((f, i) => session({ id: `t${i}`, folder: f, number: 1, used: i })),
});
const text = JSON.stringify(snapshot);

describe("snapshot of 3,000 activities", () => {
  bench(
    "baseline: JSON.parse of the snapshot",
    () => {
      JSON.parse(text);
    },
    brief,
  );
  bench(
    "JSON.parse + loadSnapshot",
    () => {
      resetStore();
      loadSnapshot(JSON.parse(text));
    },
    brief,
  );
});

describe("events on a full store", () => {
  const running = activity({ id: "a2999", folder: folders[9], status: "running", runs: [termRun()] });
  const line = "compilando módulo 42 de 300…\n";
  // Benches of the other group reset the store, so each bench fills it itself.
  const full = () => {
    resetStore();
    loadSnapshot(JSON.parse(text));
    applyEvent({ kind: "snapshot", activity: running });
  };
  bench(
    "output event (one line; live output at its cap after a while)",
    () => {
      applyEvent({ kind: "output", id: "a2999", run: 0, text: line, pending: "" });
    },
    { ...brief, setup: full },
  );
  bench(
    "activity snapshot event",
    () => {
      applyEvent({ kind: "snapshot", activity: running });
    },
    { ...brief, setup: full },
  );
});

// The cost of one output event of another folder's run while a composer is shown, with its field
// empty and with text typed (which used to rank the history on each event), against the same
// event with no view on the page. `act` runs the renders the event causes before it returns.
describe("output events with a composer shown", () => {
  const running = activity({ id: "a2999", folder: folders[9], status: "running", runs: [termRun()] });
  const line = "compilando módulo 42 de 300…\n";
  let root: HTMLElement | null = null;
  const full = (typed: string | null) => () => {
    if (root) render(null, root);
    root?.remove();
    root = null;
    resetStore();
    loadSnapshot(JSON.parse(text));
    applyEvent({ kind: "snapshot", activity: running });
    if (typed === null) return;
    root = document.createElement("div");
    document.body.append(root);
    act(() => render(<Composer folder={folders[0]} pane={0} />, root!));
    const field = root.querySelector("textarea")!;
    act(() => {
      field.value = typed;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };
  const event = () => act(() => applyEvent({ kind: "output", id: "a2999", run: 0, text: line, pending: "" }));
  bench("baseline: the output event, no view shown", event, { ...brief, setup: full(null) });
  bench("the output event, composer with an empty field", event, { ...brief, setup: full("") });
  bench("the output event, composer with \"cm\" typed", event, { ...brief, setup: full("cm") });
});
