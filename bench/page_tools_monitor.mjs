// The monitor and the process list of the tools panel in the real window, with at least 500
// processes on the machine (sleeping children are added to reach it). It reports:
//   - the time the page spends rendering after each 2 s sample of the monitor, and after each
//     refresh of the process list, p50 and p99, against the same forms fed a list cut to 20
//     processes in the same run (the page's bridge is wrapped for those phases only);
//   - the web process's proportional set size over `DURATION` seconds (600) of the monitor's
//     polling: its first and last minute and the growth per minute of a straight-line fit, against
//     the same window idle for `IDLE` seconds (120) before.
// A render is the synchronous work of one batch of Preact's re-render queue (diff and commit),
// timed by wrapping the queue's scheduler; each batch is a task of its own, so the longest batch
// after a sample or refresh is what could hold a frame. WebKit's clock has 1 ms steps.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_tools_monitor.mjs
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, Session, sleep, waitFor } from "../tests/e2e/support.mjs";

// Smoke mode (TEVASK_BENCH_SMOKE=1): a few samples and refreshes, seconds of memory, checked for
// sanity only.
const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const PROCESSES = Number(process.env.PROCESSES ?? (SMOKE ? 50 : 500));
const DURATION = Number(process.env.DURATION ?? (SMOKE ? 10 : 600));
const IDLE = Number(process.env.IDLE ?? (SMOKE ? 10 : 120));
const REFRESHES = Number(process.env.REFRESHES ?? (SMOKE ? 2 : 30));
const SAMPLES = SMOKE ? 2 : 20;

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
const pss = (pid) => Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? NaN) / 1024;

// Least squares slope of (seconds, MiB), in MiB a minute.
function slope(points) {
  const n = points.length;
  const mx = points.reduce((a, p) => a + p[0], 0) / n;
  const my = points.reduce((a, p) => a + p[1], 0) / n;
  const num = points.reduce((a, p) => a + (p[0] - mx) * (p[1] - my), 0);
  const den = points.reduce((a, p) => a + (p[0] - mx) ** 2, 0);
  return den === 0 ? 0 : (num / den) * 60;
}

const home = makeHome();
home.env.SHELL = "/bin/bash";
const web = join(home.root, "web");
mkdirSync(web);
const s = await Session.start(home, [web]);

try {
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-rows")), 30000);
  await s.command("POST", "/timeouts", { script: 3600000 });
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
    // The panel takes a new search text after its next frame; a tool opened before would close.
    await sleep(300);
    await waitFor(`the row of ${id}`, () => s.run((id) => !!document.querySelector(`li[data-tool="${id}"] .tools-row__main`), id));
    await s.run((id) => document.querySelector(`li[data-tool="${id}"] .tools-row__main`).click(), id);
    await waitFor(`the form of ${id}`, async () => (await s.run(() => document.querySelector(".tools-head h2")?.textContent)) === title);
  }
  const batchesSince = (t) => s.run((t) => window.__bench.batches.filter((b) => b.at >= t).map((b) => b.took), t);
  const now = () => s.run(() => performance.now());
  const samples = () => s.run(() => document.querySelectorAll(".monitor-chart span").length);

  // Monitor renders: `count` samples after the first, each sample's batches summed.
  async function monitorPhase(cut, count) {
    topUp();
    await s.run((cut) => (window.__bench.cut = cut), cut);
    await openTool("monitor", "Monitor de recursos");
    await waitFor("the first sample", async () => (await samples()) >= 1, 30000);
    const start = await now();
    const took = [];
    let seen = await samples();
    let last = start;
    while (took.length < count) {
      await waitFor("the next sample", async () => (await samples()) > seen, 30000);
      seen = await samples();
      const t = await now();
      took.push(Math.max(0, ...(await batchesSince(last))));
      last = t;
      await sleep(200);
    }
    const rows = await s.run(() => document.querySelectorAll(".monitor-top li").length);
    return { took, rows };
  }

  // Process list renders: each refresh's batches after the answer, summed.
  async function portsPhase(cut) {
    topUp();
    await s.run((cut) => (window.__bench.cut = cut), cut);
    await openTool("processes", "Procesos");
    const took = [];
    const summed = [];
    for (let i = 0; i < REFRESHES; i++) {
      const t = await now();
      await s.run(() => [...document.querySelectorAll(".tools-head button")].find((b) => b.textContent.trim() === "Actualizar").click());
      await waitFor("the refreshed list", () => s.run(() => !!document.querySelector(".processes-tool .process-row")), 30000);
      await sleep(300);
      const batches = await batchesSince(t);
      took.push(Math.max(0, ...batches));
      summed.push(batches.reduce((a, b) => a + b, 0));
      await sleep(1700);
    }
    const listed = await s.run(() => document.querySelector(".processes-tool .tool-count")?.textContent ?? "");
    return { took, summed, listed };
  }

  const base = await monitorPhase(20, SAMPLES / 2);
  const full = await monitorPhase(0, SAMPLES);
  const portsBase = await portsPhase(20);
  const portsFull = await portsPhase(0);
  const line = (name, b, f) =>
    `${name}: p50 ${ms(pct(f, 50))}, p99 ${ms(pct(f, 99))} (cut to 20 processes: p50 ${ms(pct(b, 50))}, p99 ${ms(pct(b, 99))}; ${(pct(f, 99) / pct(b, 99)).toFixed(2)}× at p99)`;
  console.log(`processes on the machine: ${pids().length}; the process list showed «${portsFull.listed}»`);
  console.log(line("monitor, render per 2 s sample", base.took, full.took));
  console.log(line("process list, longest render per refresh", portsBase.took, portsFull.took));
  console.log(line("process list, all renders of a refresh (the list emptied, then drawn)", portsBase.summed, portsFull.summed));

  // Memory: the window idle with no tool open, then the monitor polling.
  await search("");
  await s.run(() => document.querySelector('button[aria-label="Cerrar herramientas"]')?.click());
  const idle = [];
  const t0 = Date.now();
  while (Date.now() - t0 < IDLE * 1000) {
    idle.push([(Date.now() - t0) / 1000, pss(webPid)]);
    await sleep(10000);
  }
  await openTool("monitor", "Monitor de recursos");
  const polling = [];
  const t1 = Date.now();
  while (Date.now() - t1 < DURATION * 1000) {
    polling.push([(Date.now() - t1) / 1000, pss(webPid)]);
    await sleep(10000);
  }
  const minute = (list, from) => {
    const part = from ? list.filter((p) => p[0] >= list.at(-1)[0] - 60) : list.filter((p) => p[0] <= 60);
    return part.reduce((a, p) => a + p[1], 0) / part.length;
  };
  console.log(
    `web process PSS while polling for ${DURATION} s: first minute ${minute(polling, false).toFixed(1)} MiB, last minute ${minute(polling, true).toFixed(1)} MiB, ` +
      `growth ${slope(polling).toFixed(3)} MiB/min (idle window over ${IDLE} s: ${slope(idle).toFixed(3)} MiB/min, ${minute(idle, false).toFixed(1)} MiB)`,
  );
  const samplesTaken = await s.run(() => document.querySelectorAll(".monitor-chart span").length);
  console.log(`monitor samples kept on the page: ${samplesTaken}`);
  if (SMOKE) {
    if (!(samplesTaken > 0) || !portsFull.listed || !(polling.length > 0)) throw new Error("the smoke run measured nothing");
  } else if (pct(full.took, 99) >= 16 || pct(portsFull.took, 99) >= 16) process.exitCode = 2;
} finally {
  for (const c of sleepers) c.kill("SIGKILL");
  await s.close();
  home.remove();
}
