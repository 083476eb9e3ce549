// The search and the palette in the real window, on a page store holding 3,000 activities with
// realistic output (bench/page_output.mjs) in the current session:
//   - the search: a two-character query typed into "Buscar en todas las sesiones", from the key
//     of its second character until its 100 page hits are in the document, and until the frame
//     after; against a plain lower-cased substring scan of the same activities in the same page
//     until as many hits (what any search must read), p50 and p99;
//   - the palette with 20 terminals, 10 sessions and 150 saved commands: each key of a query
//     typed into "Paleta rápida" until its list changed; against the same keys typed into a bare
//     text field of the same page until their input event, p50 and p99.
// Keys are typed through WebDriver, as a person's would arrive.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_search.mjs
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, Session, waitFor } from "../tests/e2e/support.mjs";
import { outputOf, requestOf } from "./page_output.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 40);
const QUERIES = ["ta", "de", "on", "es", "ar", "co"];
const PALETTE_QUERY = "guardado12";

const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
};
const fmt = (v) => `${v.toFixed(2)} ms`;

const home = makeHome();
home.env.SHELL = "/bin/bash";
const web = join(home.root, "web");
mkdirSync(web);
const s = await Session.start(home, [web]);

// Empties the focused field as a person does: select all, then delete.
async function clearField() {
  const steps = [
    { type: "keyDown", value: "\uE009" },
    { type: "keyDown", value: "a" },
    { type: "keyUp", value: "a" },
    { type: "keyUp", value: "\uE009" },
    { type: "keyDown", value: "\uE003" },
    { type: "keyUp", value: "\uE003" },
  ];
  await s.command("POST", "/actions", { actions: [{ type: "key", id: "k", actions: steps }] });
  await s.command("DELETE", "/actions");
}

async function key(value) {
  await s.command("POST", "/actions", { actions: [{ type: "key", id: "k", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
  await s.command("DELETE", "/actions");
}

try {
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  await s.command("POST", "/timeouts", { script: 600000 });
  if (!(await s.run(() => !!window.__TEVASK_PAGE__?.applyEvent))) throw new Error("the page does not hand out its store to this window");

  // The store is filled from inside the page: the generators' own source goes with the script.
  const filled = await s.command("POST", "/execute/sync", {
    script: `const outputOf = ${outputOf.toString()}; const requestOf = ${requestOf.toString()};
      const page = window.__TEVASK_PAGE__;
      const st = page.getState();
      const folder = st.folder;
      const base = { dir: "", origin: { kind: "quick" }, action: null, customTitle: null, status: "succeeded", progress: null,
        result: null, confirmation: null, message: null, error: null, details: [], attempts: [], session: null, sessionNumber: null,
        clarifications: [], explain: null, reads: [], readRequest: null, attachment: null, autoRun: false, delicate: false, agent: null };
      for (let i = 0; i < 3000; i++) {
        const runs = Array.from({ length: 1 + (i % 3) }, (_, r) => ({ command: "npm run tarea-" + i + "-" + r, output: outputOf(i * 3 + r),
          truncated: false, exitCode: i % 7 === 0 ? 1 : 0, startedAt: i * 1000 + r, durationMs: 1200, running: false, cwd: null }));
        page.applyEvent({ kind: "snapshot", activity: { ...base, id: "bench-" + i, folder, title: "Actividad " + i,
          prompt: i % 3 === 0 ? requestOf(i) : null, createdAt: i * 1000, runs } });
      }
      const folders = [folder, ...Array.from({ length: 9 }, (_, i) => "/home/ana/proyecto-" + i)];
      const sessions = { ...st.sessions };
      folders.forEach((f, i) => { for (const n of [1, 2]) sessions["bench-t" + i + "-" + n] = { id: "bench-t" + i + "-" + n, folder: f, number: n + 2, name: null, shell: "bash", cwd: "/home/ana/proyecto-" + i, busy: null, used: 0 }; });
      const commands = Array.from({ length: 150 }, (_, i) => ({ id: "bench-c" + i, title: "Comando guardado " + i, command: "npm run script-" + i, icon: "play", createdAt: i, folders: [], confirm: false }));
      page.setState({ folders, sessions, commands });
      return page.getState().order.length;`,
    args: [],
  });
  if (filled < 3000) throw new Error(`only ${filled} activities in the store`);

  // In-page timing: the key's own time stamp, then the document's change and the next frame.
  await s.run(() => {
    window.__bench = { times: [] };
    window.addEventListener(
      "keydown",
      (e) => {
        const b = window.__bench;
        if (!b.armed || e.key !== b.key) return;
        b.armed = false;
        const start = performance.now();
        const done = (at) => {
          observer.disconnect();
          const drawn = performance.now();
          requestAnimationFrame(() => b.times.push({ dom: drawn - start, frame: performance.now() - start, at }));
        };
        const observer = new MutationObserver(() => {
          if (b.until()) done();
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
      },
      true,
    );
  });

  // ---- the search ----
  await s.run(() => window.__TEVASK_PAGE__.setState({ searchOpen: true }));
  await waitFor("the search field's focus", () => s.run(() => document.activeElement?.getAttribute("aria-label") === "Buscar en todas las sesiones"));
  const baseline = [];
  for (let i = 0; i < ROUNDS; i++) {
    const q = QUERIES[i % QUERIES.length];
    await clearField();
    await waitFor("an empty list", () => s.run(() => !document.querySelector(".finder__list")));
    await key(q[0]);
    await s.run((k) => {
      const b = window.__bench;
      b.key = k;
      b.armed = true;
      b.until = () => document.querySelectorAll(".finder__list [role=option]").length === 100;
    }, q[1]);
    await key(q[1]);
    await waitFor("the hits", () => s.run((n) => window.__bench.times.length === n, i + 1), 20000);
    baseline.push(
      await s.run((query) => {
        const st = window.__TEVASK_PAGE__.getState();
        const start = performance.now();
        let hits = 0;
        for (let k = st.order.length - 1; k >= 0 && hits < 100; k--) {
          const a = st.activities[st.order[k]];
          if (a.prompt?.toLowerCase().includes(query)) hits++;
          for (const r of a.runs) if (r.command.toLowerCase().includes(query) || r.output.toLowerCase().includes(query)) hits++;
        }
        return performance.now() - start;
      }, q),
    );
  }
  const search = await s.run(() => window.__bench.times.splice(0));
  await s.run(() => window.__TEVASK_PAGE__.setState({ searchOpen: false }));

  // ---- the palette ----
  await waitFor("the search to close", () => s.run(() => !document.querySelector('[role="dialog"]')));
  await s.run(() => window.__TEVASK_PAGE__.setState({ paletteOpen: true }));
  await waitFor("the palette field's focus", () => s.run(() => document.activeElement?.getAttribute("aria-label") === "Buscar en la paleta"));
  const entries = await s.run(() => document.querySelectorAll(".finder__list [role=option]").length);
  let typed = 0;
  for (let round = 0; round * PALETTE_QUERY.length < ROUNDS * 2; round++) {
    await clearField();
    for (const ch of PALETTE_QUERY) {
      await s.run((k) => {
        const b = window.__bench;
        const before = document.querySelector(".finder__list")?.innerHTML;
        b.key = k;
        b.armed = true;
        b.until = () => document.querySelector(".finder__list")?.innerHTML !== before;
      }, ch);
      await key(ch);
      typed++;
      await waitFor("the list to change", () => s.run((n) => window.__bench.times.length === n, typed), 20000);
    }
  }
  const palette = await s.run(() => window.__bench.times.splice(0));
  await s.run(() => window.__TEVASK_PAGE__.setState({ paletteOpen: false }));

  // The bare field: the same keys into an input of the same page, until their input event.
  await s.run(() => {
    const input = document.createElement("input");
    input.id = "bench-bare";
    input.style.cssText = "position: fixed; top: 8px; left: 8px; z-index: 100";
    document.body.append(input);
    const b = window.__bench;
    b.bare = [];
    let start = null;
    input.addEventListener("keydown", () => (start = performance.now()), true);
    input.addEventListener("input", () => {
      if (start !== null) b.bare.push(performance.now() - start);
      start = null;
    });
  });
  await s.click(await s.find("#bench-bare"));
  for (let i = 0; i < typed; i++) {
    await key(PALETTE_QUERY[i % PALETTE_QUERY.length]);
    await waitFor("the input event", () => s.run((n) => window.__bench.bare.length === n, i + 1), 20000);
  }
  const bareTimes = await s.run(() => window.__bench.bare);

  const dom = search.map((t) => t.dom);
  const frame = search.map((t) => t.frame);
  console.log("search: 3,000 activities, a two-character query until its 100 page hits are in the document");
  console.log(`  baseline, plain substring scan in the page: p50 ${fmt(pct(baseline, 50))}, p99 ${fmt(pct(baseline, 99))}`);
  console.log(`  key to hits in the document:                p50 ${fmt(pct(dom, 50))}, p99 ${fmt(pct(dom, 99))}  (${(pct(dom, 50) / pct(baseline, 50)).toFixed(2)}x, ${(pct(dom, 99) / pct(baseline, 99)).toFixed(2)}x)`);
  console.log(`  key to the frame after:                     p50 ${fmt(pct(frame, 50))}, p99 ${fmt(pct(frame, 99))}  (goal p99 < 50 ms)`);
  const pdom = palette.map((t) => t.dom);
  const pframe = palette.map((t) => t.frame);
  console.log(`palette: ${entries} entries, ${palette.length} keys`);
  console.log(`  baseline, a bare field's input event:       p50 ${fmt(pct(bareTimes, 50))}, p99 ${fmt(pct(bareTimes, 99))}`);
  console.log(`  key to the list changed:                    p50 ${fmt(pct(pdom, 50))}, p99 ${fmt(pct(pdom, 99))}  (goal p99 < 16 ms)`);
  console.log(`  key to the frame after:                     p50 ${fmt(pct(pframe, 50))}, p99 ${fmt(pct(pframe, 99))}`);
} finally {
  await s.close();
  home.remove();
}
