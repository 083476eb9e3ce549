// The monitor and the process list of the tools panel in the real window, with at least 500
// processes on the machine (sleeping children are added to reach it). It reports:
//   - the time the page spends rendering after each 2 s sample of the monitor, and after each
//     refresh of the process list, p50 and p99, against the same forms fed the list cut to 20
//     processes, the two taking turns in the same run (the page's bridge cuts the answers);
//   - the web process's proportional set size and private memory over `DURATION` seconds (600) of the monitor's
//     polling: its first and last minute and the growth per minute of a straight-line fit, against
//     the same window idle for `IDLE` seconds (120) before.
// Smoke mode (TEVASK_BENCH_SMOKE=1): the machine's own processes, a few samples and refreshes and a
// few seconds of polling, checked for sanity only (samples drawn, rows listed, the series capped).
// A render is the synchronous work of one batch of Preact's re-render queue (diff and commit),
// timed by wrapping the queue's scheduler; each batch is a task of its own, so the longest batch
// after a sample or refresh is what could hold a frame. WebKit's clock has 1 ms steps.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_tools_monitor.mjs
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { sleep, waitFor } from "../tests/e2e/support.mjs";
import { startBashWindow } from "./bash_window.mjs";

const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const PROCESSES = Number(process.env.PROCESSES ?? (SMOKE ? 0 : 500));
const DURATION = Number(process.env.DURATION ?? (SMOKE ? 6 : 600));
const IDLE = Number(process.env.IDLE ?? (SMOKE ? 2 : 120));
const REFRESHES = Number(process.env.REFRESHES ?? (SMOKE ? 2 : 30));
// Samples of each kind: both together stay within the chart's 30.
const SAMPLES = SMOKE ? 2 : 13;
const PSS_EVERY = SMOKE ? 1000 : 10000;

const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
};
const ms = (v) => `${v.toFixed(2)} ms`;

const pids = () => readdirSync("/proc").filter((n) => /^\d+$/.test(n));
const sleepers = [];
// Other programs come and go: the count is topped up before each phase.
const topUp = () => {
  for (let have = pids().length; have < PROCESSES; have++) sleepers.push(spawn("sleep", ["7200"], { stdio: "ignore" }));
};
topUp();

function webProcesses(app) {
  const out = [];
  const walk = (pid) => {
    let kids = [];
    try {
      kids = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
    } catch {
      return;
    }
    for (const k of kids) {
      let comm = "";
      try {
        comm = readFileSync(`/proc/${k}/comm`, "utf8").trim();
      } catch {}
      if (comm.startsWith("WebKitWebProces")) out.push(Number(k));
      walk(k);
    }
  };
  walk(app);
  return out;
}
// Proportional and private (unshared) memory in MiB. The proportional share moves when other
// WebKit processes on the machine map the same libraries; the private part is the page's own.
function memory(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? NaN);
  return { pss: kb("Pss") / 1024, uss: (kb("Private_Clean") + kb("Private_Dirty")) / 1024 };
}

// Least squares slope of (seconds, MiB), in MiB a minute.
function slope(points) {
  const n = points.length;
  const mx = points.reduce((a, p) => a + p[0], 0) / n;
  const my = points.reduce((a, p) => a + p[1], 0) / n;
  const num = points.reduce((a, p) => a + (p[0] - mx) * (p[1] - my), 0);
  const den = points.reduce((a, p) => a + (p[0] - mx) ** 2, 0);
  return den === 0 ? 0 : (num / den) * 60;
}

const { home, s } = await startBashWindow(3600000);

try {
  if (!(await s.run(() => !!window.__TEVASK_PAGE__))) throw new Error("the page does not hand out Preact's hooks to this window");
  const [webPid] = webProcesses(s.app);
  if (!webPid) throw new Error("no web process found");

  await s.run(() => {
    const { options } = window.__TEVASK_PAGE__;
    const bench = { batches: [], cut: 0 };
    window.__bench = bench;
    const schedule = options.debounceRendering || ((cb) => Promise.resolve().then(cb));
    options.debounceRendering = (process) =>
      schedule(() => {
        const t0 = performance.now();
        process();
        bench.batches.push({ at: t0, took: performance.now() - t0 });
      });
    // For the baseline phases: the process list cut to its first `cut` entries.
    const invoke = window.__TEVASK__.invoke;
    window.__TEVASK__.invoke = async (cmd, args) => {
      const value = await invoke(cmd, args);
      return cmd === "tool_processes" && bench.cut > 0 && Array.isArray(value) ? value.slice(0, bench.cut) : value;
    };
  });

  const search = (value) =>
    s.run((v) => {
      const field = document.querySelector(".composer-field");
      field.value = v;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
  async function openTool(id, title) {
    if (!(await s.run(() => !!document.querySelector('dialog[aria-label="Herramientas"][open]'))))
      await s.run(() => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Herramientas").click());
    await search("");
    await search(title);
    // The panel takes a new search text after its next frame: its header counts results from then.
    await waitFor(`the row of ${id}`, () =>
      s.run(
        (id) => / resultados?$/.test(document.querySelector(".tools-top h2")?.textContent ?? "") && !!document.querySelector(`li[data-tool="${id}"] .tools-row__main`),
        id,
      ),
    );
    await s.run((id) => document.querySelector(`li[data-tool="${id}"] .tools-row__main`).click(), id);
    await waitFor(`the form of ${id}`, async () => (await s.run(() => document.querySelector(".tools-head h2")?.textContent)) === title);
  }
  const batchesSince = (t) => s.run((t) => window.__bench.batches.filter((b) => b.at >= t).map((b) => b.took), t);
  const now = () => s.run(() => performance.now());
  const samples = () => s.run(() => document.querySelectorAll(".monitor-chart span").length);

  const setCut = (cut) => s.run((cut) => (window.__bench.cut = cut), cut);

  // Monitor renders: the longest render batch after each sample, the full list and the list cut
  // to 20 taking turns sample by sample so that both meet the same load. A sample's request is made
  // 2 s after the one before was drawn, so the cut set right after a sample is the next one's.
  // The first `skip` samples are not counted: a form's first renders are its slowest.
  async function monitorRounds(count, skip) {
    topUp();
    await setCut(0);
    await openTool("monitor", "Monitor de recursos");
    await waitFor("the first sample", async () => (await samples()) >= 1, 30000);
    const took = { 0: [], 20: [] };
    let seen = await samples();
    let last = await now();
    let cut = 20;
    await setCut(cut);
    for (let n = 0; took[0].length < count || took[20].length < count; n++) {
      await waitFor("the next sample", async () => (await samples()) > seen, 30000);
      seen = await samples();
      const t = await now();
      const longest = Math.max(0, ...(await batchesSince(last)));
      last = t;
      if (n >= skip) took[cut].push(longest);
      cut = cut === 0 ? 20 : 0;
      await setCut(cut);
    }
    const rows = await s.run(() => document.querySelectorAll(".monitor-top li").length);
    return { base: took[20], full: took[0], rows };
  }

  // Process list renders after each refresh (the list emptied, then drawn), the full list and the
  // cut one taking turns: the longest batch and all of them summed.
  async function portsRounds(refreshes, skip) {
    topUp();
    await setCut(0);
    await openTool("processes", "Procesos");
    const took = { 0: [], 20: [] };
    const summed = { 0: [], 20: [] };
    let listed = "";
    for (let i = 0; i < 2 * (refreshes + skip); i++) {
      const cut = i % 2 === 0 ? 20 : 0;
      await setCut(cut);
      const t = await now();
      await s.run(() => [...document.querySelectorAll(".tools-head button")].find((b) => b.textContent.trim() === "Actualizar").click());
      await waitFor("the refreshed list", () => s.run(() => !!document.querySelector(".processes-tool .process-row")), 30000);
      await sleep(300);
      const batches = await batchesSince(t);
      if (i >= 2 * skip) {
        took[cut].push(Math.max(0, ...batches));
        summed[cut].push(batches.reduce((a, b) => a + b, 0));
      }
      if (cut === 0) listed = await s.run(() => document.querySelector(".processes-tool .tool-count")?.textContent ?? "");
      await sleep(1700);
    }
    return { base: took[20], full: took[0], baseSummed: summed[20], fullSummed: summed[0], listed };
  }

  const monitor = await monitorRounds(SAMPLES, SMOKE ? 0 : 2);
  const ports = await portsRounds(REFRESHES, SMOKE ? 0 : 2);
  const line = (name, b, f) =>
    `${name}: p50 ${ms(pct(f, 50))}, p99 ${ms(pct(f, 99))} (cut to 20 processes: p50 ${ms(pct(b, 50))}, p99 ${ms(pct(b, 99))}; ${(pct(f, 99) / pct(b, 99)).toFixed(2)}× at p99)`;
  console.log(`processes on the machine: ${pids().length}; the process list showed «${ports.listed}»`);
  console.log(line("monitor, render per 2 s sample", monitor.base, monitor.full));
  console.log(line("process list, longest render per refresh", ports.base, ports.full));
  console.log(line("process list, all renders of a refresh (the list emptied, then drawn)", ports.baseSummed, ports.fullSummed));

  // Memory: the window idle with no tool open, then the monitor polling.
  await search("");
  await s.run(() => document.querySelector('button[aria-label="Cerrar herramientas"]')?.click());
  const idle = [];
  const t0 = Date.now();
  while (Date.now() - t0 < IDLE * 1000) {
    idle.push([(Date.now() - t0) / 1000, memory(webPid)]);
    await sleep(PSS_EVERY);
  }
  await openTool("monitor", "Monitor de recursos");
  const polling = [];
  const t1 = Date.now();
  while (Date.now() - t1 < DURATION * 1000) {
    polling.push([(Date.now() - t1) / 1000, memory(webPid)]);
    await sleep(PSS_EVERY);
  }
  const minute = (list, from, key) => {
    const part = from ? list.filter((p) => p[0] >= list.at(-1)[0] - 60) : list.filter((p) => p[0] <= 60);
    return part.reduce((a, p) => a + p[1][key], 0) / part.length;
  };
  const series = (list, key) => list.map(([t, m]) => [t, m[key]]);
  for (const key of ["pss", "uss"])
    console.log(
      `web process ${key.toUpperCase()} while polling for ${DURATION} s: first minute ${minute(polling, false, key).toFixed(1)} MiB, ` +
        `last minute ${minute(polling, true, key).toFixed(1)} MiB, growth ${slope(series(polling, key)).toFixed(3)} MiB/min ` +
        `(idle window over ${IDLE} s: ${slope(series(idle, key)).toFixed(3)} MiB/min, ${minute(idle, false, key).toFixed(1)} MiB)`,
    );
  // Whether it levels off: the private memory's mean over each minute of the polling.
  const minutes = [];
  for (const [t, m] of polling) (minutes[Math.floor(t / 60)] ??= []).push(m.uss);
  console.log(`web process USS by minute: ${minutes.map((l) => (l.reduce((a, b) => a + b, 0) / l.length).toFixed(0)).join(", ")} MiB`);
  const samplesTaken = await s.run(() => document.querySelectorAll(".monitor-chart span").length);
  console.log(`monitor samples kept on the page: ${samplesTaken}`);
  const sane =
    monitor.full.length === SAMPLES &&
    monitor.rows > 0 &&
    /^[0-9.]+ procesos? · /.test(ports.listed) &&
    samplesTaken >= 1 &&
    samplesTaken <= 30 &&
    polling.every(([, m]) => m.pss > 0 && m.uss > 0);
  if (!sane) {
    console.error("the monitor or the process list did not show what was asked of them");
    process.exitCode = 1;
  } else if (!SMOKE && (pct(monitor.full, 99) >= 16 || pct(ports.full, 99) >= 16)) process.exitCode = 2;
} finally {
  for (const c of sleepers) c.kill("SIGKILL");
  await s.close();
  home.remove();
}
