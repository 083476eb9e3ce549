// Live output and events in the real window: twelve terminals of one folder, each running a
// command that prints steadily (started as the page starts one, `start_action` aimed at that
// terminal), for a fixed time. It reports, against the same window idle in the same run:
//   - the page's frame time, p50 and p99 of the intervals between animation frames;
//   - how often views that show nothing of those runs render (the sidebar, the toolbar, the
//     results dock, the agent panel when shown), counted through Preact's render hook, and how
//     often the whole page renders;
//   - the live output the page's store keeps per run, which must stay within the cap.
// The page hands its store and Preact's hooks to a window driven by WebDriver only.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_live_runs.mjs
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, Session, sleep, waitFor } from "../tests/e2e/support.mjs";
import { drawShownWithWebgl, RENDERER } from "./bash_window.mjs";

// Smoke mode (TEVASK_BENCH_SMOKE=1): two runs for a second, checked for sanity only.
const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const RUNS = Number(process.env.RUNS ?? (SMOKE ? 2 : 12));
const SECONDS = Number(process.env.DURATION ?? (SMOKE ? 1 : 10));
const CAP = 524288;
// RENDERER=webgl draws the shown terminal, the last one opened, with the widget's WebGL renderer.
// Views found by their outermost element; a render counts for the nearest view around it.
const VIEWS = {
  sidebar: "nav.sidebar",
  toolbar: "header.toolbar",
  "results dock": "section.dock",
  "agent panel": ".agent",
  composer: ".composer",
  // Holds the cards: its own component has nothing to draw for output, its cards may.
  "session pane": ".session-view",
};
// About 190 KB a second per run in bursts of whole lines and an unfinished one: well past the
// cap within the measured time, and never ending on its own.
const COMMAND =
  "i=0; while :; do i=$((i+1)); seq -f \"linea %g de la salida en vivo, vuelta $i\" 1 150; printf 'vuelta %s sin terminar… ' $i; sleep 0.05; done";

const home = makeHome();
home.env.SHELL = "/bin/bash";
const web = join(home.root, "web");
mkdirSync(web);
const s = await Session.start(home, [web]);

const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
};

try {
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-rows")), 30000);
  await s.command("POST", "/timeouts", { script: 600000 });
  if (!(await s.run(() => !!window.__TEVASK_PAGE__))) throw new Error("the page does not hand out its store to this window");

  // Eleven more terminals, one at a time, each until its prompt is drawn.
  for (let n = 2; n <= RUNS; n++) {
    await s.run(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "t", ctrlKey: true, bubbles: true })));
    await waitFor(
      `terminal ${n} shown`,
      () =>
        s.run((n) => {
          const cards = [...document.querySelectorAll(".term-card")];
          const shown = cards.find((c) => !c.hidden);
          return cards.length === n && shown === cards[n - 1] && !!shown.querySelector(".xterm-rows")?.textContent.trim();
        }, n),
      30000,
    );
  }
  if (RENDERER === "webgl") await drawShownWithWebgl(s);
  const terminals = await waitFor(
    "every terminal's folder",
    () =>
      s.run((count) => {
        const st = window.__TEVASK_PAGE__.getState();
        const list = Object.values(st.sessions).filter((t) => t.folder === st.folder && t.cwd);
        return list.length === count ? list.map((t) => ({ id: t.id, cwd: t.cwd, folder: t.folder })) : null;
      }, RUNS),
    30000,
  );
  // A finished result puts the results dock on the page, so its renders are counted too.
  await s.runAsync((folder) => window.__TEVASK__.invoke("start_action", { folder, action: { type: "listScripts" } }), terminals[0].folder);
  await waitFor("the results dock", () => s.run(() => !!document.querySelector("section.dock")), 15000).catch(() => {});
  await sleep(1500);

  // Counting starts now; the roots of the views are found again before each phase, so views
  // mounted meanwhile are counted too. A render belongs to a view when one of its ancestors is
  // that view's outermost component (Preact's own parent links).
  await s.run((views) => {
    const { options } = window.__TEVASK_PAGE__;
    const bench = { roots: new Map(), counts: {}, own: {}, all: 0, events: {}, received: {} };
    window.__bench = bench;
    bench.views = views;
    bench.find = () => {
      bench.roots.clear();
      const wanted = new Map();
      for (const [name, css] of Object.entries(bench.views)) {
        const el = document.querySelector(css);
        if (el) wanted.set(el, name);
      }
      // The outermost component whose first element is the view's: the walk goes top down.
      const walk = (v) => {
        if (!v || typeof v !== "object") return;
        if (typeof v.type === "function" && v.__c && wanted.has(v.__e)) {
          bench.roots.set(v.__c, wanted.get(v.__e));
          wanted.delete(v.__e);
        }
        for (const child of v.__k ?? []) walk(child);
      };
      walk(document.getElementById("root").__k);
      return [...bench.roots.values()];
    };
    bench.reset = () => {
      bench.all = 0;
      bench.counts = {};
      bench.own = {};
      bench.events = {};
      bench.received = {};
      return bench.find();
    };
    const previous = options.__r;
    options.__r = (vnode) => {
      bench.all++;
      for (let v = vnode; v; v = v.__) {
        const name = v.__c && bench.roots.get(v.__c);
        if (name) {
          bench.counts[name] = (bench.counts[name] ?? 0) + 1;
          if (v === vnode) bench.own[name] = (bench.own[name] ?? 0) + 1;
          break;
        }
      }
      if (previous) previous(vnode);
    };
    window.__TEVASK__.listen("tevask://activity", (ev) => {
      if (!ev || typeof ev !== "object") return;
      bench.events[ev.kind] = (bench.events[ev.kind] ?? 0) + 1;
      if (ev.kind === "output") bench.received[ev.id] = (bench.received[ev.id] ?? 0) + String(ev.text ?? "").length;
    });
  }, VIEWS);

  // One phase: frames and renders for `seconds`, the store's live output sampled every frame.
  const phase = (seconds) =>
    s.runAsync(async (seconds) => {
      const bench = window.__bench;
      const found = bench.reset();
      const utf8 = (t) => new TextEncoder().encode(t).length;
      const kept = {};
      const at = [];
      let last = 0;
      await new Promise((resolve) => {
        const end = performance.now() + seconds * 1000;
        const tick = (t) => {
          at.push(t);
          const outputs = window.__TEVASK_PAGE__.getState().outputs;
          // The store replaces a run's record on every change: only new records are measured.
          if (outputs !== last) {
            last = outputs;
            for (const [id, o] of Object.entries(outputs)) {
              const k = (kept[id] ??= { seen: null, bytes: 0, units: 0, truncated: false });
              if (k.seen === o) continue;
              k.seen = o;
              k.bytes = Math.max(k.bytes, o.textBytes + utf8(o.pending));
              k.units = Math.max(k.units, o.text.length + o.pending.length);
              k.truncated ||= o.truncated;
            }
          }
          // A loaded machine may draw less than a frame in a short phase: it lasts a few frames.
          if (t < end || at.length < 5) requestAnimationFrame(tick);
          else resolve();
        };
        requestAnimationFrame(tick);
      });
      // The byte counts the store keeps, checked once against the text itself.
      for (const k of Object.values(kept)) {
        k.textBytesRight = !k.seen || k.seen.textBytes === utf8(k.seen.text);
        delete k.seen;
      }
      return {
        frames: at.slice(1).map((v, i) => v - at[i]),
        counts: { ...bench.counts },
        own: { ...bench.own },
        all: bench.all,
        events: { ...bench.events },
        received: { ...bench.received },
        kept,
        found,
      };
    }, seconds);

  const idle = await phase(SECONDS);

  const activities = [];
  for (const t of terminals) {
    const started = await s.runAsync(
      (t, command) =>
        window.__TEVASK__.invoke("start_action", {
          folder: t.folder,
          action: { type: "exec", command },
          expectedCwd: t.cwd,
          target: { type: "session", id: t.id },
        }),
      t,
      COMMAND,
    );
    if (!started || started.status === "failed") throw new Error(`start_action: ${JSON.stringify(started)}`);
    activities.push(started.id);
  }
  await waitFor(
    "every run printing",
    () => s.run((ids) => ids.every((id) => window.__TEVASK_PAGE__.getState().outputs[id]), activities),
    30000,
  );
  const busy = await phase(SECONDS);

  // Ctrl+C into every terminal still running, again each second: a key can land between the
  // loop's commands, where the shell only drops the line.
  let asked = 0;
  const after = await waitFor(
    "every run ended",
    async () => {
      if (Date.now() - asked > 1000) {
        asked = Date.now();
        await s.run((ids) => {
          const st = window.__TEVASK_PAGE__.getState();
          for (const id of ids) {
            const a = st.activities[id];
            if (a?.session && a.runs.some((r) => r.running)) void window.__TEVASK__.invoke("term_write", { id: a.session, data: "\x03" });
          }
        }, activities);
      }
      return s.run((ids) => {
        const st = window.__TEVASK_PAGE__.getState();
        const ended = ids.every((id) => st.activities[id]?.runs.every((r) => !r.running));
        return ended ? { outputs: ids.filter((id) => st.outputs[id]).length } : null;
      }, activities);
    },
    60000,
  ).catch(() => ({ outputs: "unknown (the runs did not all end)" }));

  const ms = (v) => `${v.toFixed(1)} ms`;
  const p50i = pct(idle.frames, 50);
  const p99i = pct(idle.frames, 99);
  const p50b = pct(busy.frames, 50);
  const p99b = pct(busy.frames, 99);
  console.log(`renderer of the shown terminal: ${RENDERER}`);
  console.log(`live output: ${RUNS} runs printing at once in one folder, ${SECONDS} s against the same window idle`);
  console.log(`  frames idle:    p50 ${ms(p50i)}, p99 ${ms(p99i)}, ${idle.frames.length} frames`);
  console.log(`  frames printing: p50 ${ms(p50b)}, p99 ${ms(p99b)}, ${busy.frames.length} frames, longest ${ms(Math.max(...busy.frames))}`);
  console.log(`  ratio printing/idle: p50 ${(p50b / p50i).toFixed(2)}×, p99 ${(p99b / p99i).toFixed(2)}×`);
  const outputs = busy.events.output ?? 0;
  console.log(`  events while printing: ${JSON.stringify(busy.events)}; ${(outputs / SECONDS).toFixed(0)} output events/s`);
  console.log(`  renders, idle -> printing, the view's own component and (after /) all inside it:`);
  for (const name of new Set([...idle.found, ...busy.found])) {
    const cell = (r) => `${r.own[name] ?? 0} / ${r.counts[name] ?? 0}`.padStart(13);
    const b = busy.own[name] ?? 0;
    const perSecond = ((busy.counts[name] ?? 0) / SECONDS).toFixed(1);
    console.log(
      `    ${name.padEnd(14)} ${cell(idle)} -> ${cell(busy)}  (${perSecond} a second while printing` +
        `${outputs ? `; own: ${(b / outputs).toFixed(3)} per output event` : ""})`,
    );
  }
  for (const name of Object.keys(VIEWS)) if (!busy.found.includes(name)) console.log(`    ${name.padEnd(14)} not shown`);
  console.log(`    ${"whole page".padEnd(14)} ${String(idle.all).padStart(6)} -> ${String(busy.all).padStart(6)}`);
  const kept = Object.entries(busy.kept).filter(([id]) => activities.includes(id));
  const most = Math.max(...kept.map(([, k]) => k.bytes));
  const received = activities.map((id) => busy.received[id] ?? 0);
  console.log(
    `  live output kept per run: at most ${most} bytes (cap ${CAP}: ${most <= CAP ? "within" : "EXCEEDED"}), ` +
      `${kept.filter(([, k]) => k.truncated).length} of ${kept.length} runs trimmed, ` +
      `at most ${Math.max(...kept.map(([, k]) => k.units))} UTF-16 units; ` +
      `byte counts ${kept.every(([, k]) => k.textBytesRight) ? "match" : "DO NOT match"} the kept text`,
  );
  console.log(
    `  received per run while measuring: ${(Math.min(...received) / 1e6).toFixed(2)}–${(Math.max(...received) / 1e6).toFixed(2)} M characters; ` +
      `all ${RUNS} kept together at most ${(kept.reduce((n, [, k]) => n + k.bytes, 0) / 1e6).toFixed(2)} MB; ` +
      `live records left after the runs ended: ${after.outputs}`,
  );
  if (most > CAP) process.exitCode = 2;
  if (!(outputs > 0 && busy.frames.length > 0 && idle.frames.length > 0)) {
    console.error("benchmark result is not sane: no frame, or no output event while printing");
    process.exitCode = 1;
  }
} finally {
  await s.close();
  home.remove();
}
