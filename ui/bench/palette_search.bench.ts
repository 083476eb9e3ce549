// The search and the palette's filter on a full store: 3,000 activities with realistic output
// (build logs, test runs, installs; a few accented words). The baseline is a plain lower-cased
// substring scan over the same texts until as many hits, which is what any search must at least
// read; the figure is what folding, snippets and the hit records cost on top.
//
//   cd ui && npx vitest bench --run bench/

import { bench, describe } from "vitest";
import { buildEntries, filterEntries } from "../src/features/palette/entries";
import { matcher } from "../src/features/palette/fold";
import { pageHits } from "../src/features/palette/search";
import { getState, loadSnapshot, resetStore } from "../src/lib/store";
import { emptySnapshot } from "../src/lib/testing/fakeCore";
import { activity, session, termRun } from "../src/lib/testing/fixtures";
import { outputOf, requestOf } from "../../bench/page_output.mjs";

const folders = Array.from({ length: 10 }, (_, i) => `/home/ana/proyecto-${i}`);
const activities = Array.from({ length: 3000 }, (_, i) =>
  activity({
    id: `a${i}`,
    folder: folders[i % 10],
    prompt: i % 3 === 0 ? requestOf(i) : null,
    createdAt: i * 1000,
    runs: Array.from({ length: 1 + (i % 3) }, (_, r) =>
      termRun({ command: `npm run tarea-${i}-${r}`, running: false, exitCode: i % 7 === 0 ? 1 : 0, startedAt: i * 1000 + r, output: outputOf(i * 3 + r) }),
    ),
  }),
);
const snapshot = emptySnapshot({
  folder: folders[0],
  folders,
  activities,
  sessions: folders.flatMap((f, i) => [session({ id: `t${i}`, folder: f, number: 1 }), session({ id: `u${i}`, folder: f, number: 2 })]),
  commands: Array.from({ length: 150 }, (_, i) => ({
    id: `c${i}`,
    title: `Comando guardado ${i}`,
    command: `npm run script-${i}`,
    icon: "play",
    createdAt: i,
    folders: [],
    confirm: false,
  })),
});

// What a plain search reads: every request, command and output, newest first, until 100 hits.
function plainScan(query: string): number {
  const q = query.toLowerCase();
  let hits = 0;
  for (let i = activities.length - 1; i >= 0 && hits < 100; i--) {
    const a = activities[i];
    if (a.prompt?.toLowerCase().includes(q)) hits++;
    for (const r of a.runs) if (r.command.toLowerCase().includes(q) || r.output.toLowerCase().includes(q)) hits++;
  }
  return hits;
}

resetStore();
loadSnapshot(snapshot);

describe("search over 3,000 activities, a two-character query", () => {
  bench("baseline: plain lower-cased substring scan", () => {
    plainScan("er");
  });
  bench("page hits (folded, with snippets)", () => {
    pageHits(getState(), matcher("er"));
  });
});

describe("search over 3,000 activities, a query that matches nothing", () => {
  bench("baseline: plain lower-cased substring scan", () => {
    plainScan("zqxjw");
  });
  bench("page hits (folded, with snippets)", () => {
    pageHits(getState(), matcher("zqxjw"));
  });
});

describe("the palette's filter per keystroke (20 terminals, 10 sessions, 150 saved commands)", () => {
  const entries = buildEntries(getState());
  const labels = entries.map((e) => `${e.label} ${e.hint}`);
  bench("baseline: plain lower-cased filter", () => {
    labels.filter((l) => l.toLowerCase().includes("coma"));
  });
  bench("folded filter", () => {
    filterEntries(entries, "coma", "linux");
  });
  bench("entries rebuilt", () => {
    buildEntries(getState());
  });
});
