// Terminal throughput into the page: `cat` of a 50 MB file in the shown terminal's bash, from the
// command written until its last line is drawn, against the same terminal widget (the page's own
// copy of the library, loaded from ui/node_modules) writing the same bytes from memory in the
// same window, same size and options: the page's own limit. Goal: at least 0.8× the baseline.
// It also counts how many script evaluations carried the terminal's output into the page.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_terminal_throughput.mjs
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { makeHome, Session, waitFor } from "../tests/e2e/support.mjs";
import { drawShownWithWebgl, RENDERER } from "./bash_window.mjs";

// Smoke mode (TEVASK_BENCH_SMOKE=1): one small round, checked for sanity only.
const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const MB = Number(process.env.MB ?? (SMOKE ? 2 : 50));
const ROUNDS = Number(process.env.ROUNDS ?? (SMOKE ? 1 : 3));
const SIZE = MB * 1_000_000;
const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui", "node_modules", "@xterm");

// A coloured listing, as a busy terminal prints it; the pty turns each "\n" into "\r\n", so the
// baseline is given the "\r\n" form: the very bytes the page's widget receives.
const LINE = "\x1b[01;34mcarpeta\x1b[0m  drwxr-xr-x  2 ana ana  4096 ene  1 12:00  \x1b[32mscript.sh\x1b[0m";
function content(size, end) {
  const line = LINE + end;
  const whole = Math.floor(size / line.length);
  return line.repeat(whole) + "x".repeat(Math.max(0, size - whole * line.length - end.length)) + end;
}

const home = makeHome();
home.env.SHELL = "/bin/bash";
const web = join(home.root, "web");
mkdirSync(web);
writeFileSync(join(web, "flood.txt"), content(SIZE, "\n"));
const s = await Session.start(home, [web]);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
try {
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  // A loaded machine takes longer than the driver's default half minute for one measuring script.
  await s.command("POST", "/timeouts", { script: 600000 });
  // Count the deliveries of terminal output: every channel's handler is wrapped from now on, and a
  // new terminal (Ctrl+T) mounts a view whose channel is counted. One script evaluation runs
  // every item of its batch before any microtask, which marks where one batch ends.
  await s.run(() => {
    const stats = { messages: 0, batches: 0, bytes: 0, open: false };
    window.__benchStats = stats;
    Object.defineProperty(window.__TEVASK__.Channel.prototype, "onmessage", {
      configurable: true,
      set(fn) {
        const wrapped = (m) => {
          if (m && m.kind === "data") {
            stats.messages++;
            stats.bytes += m.data.length;
            stats.last = performance.now();
            if (!stats.open) {
              stats.open = true;
              stats.batches++;
              queueMicrotask(() => (stats.open = false));
            }
          }
          return fn(m);
        };
        Object.defineProperty(this, "onmessage", { value: wrapped, writable: true });
      },
    });
    const before = document.querySelectorAll(".term-card").length;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "t", ctrlKey: true, bubbles: true }));
    return before;
  });
  await waitFor(
    "the second terminal shown",
    () => s.run(() => {
      const cards = [...document.querySelectorAll(".term-card")];
      const shown = cards.find((c) => !c.hidden);
      return cards.length === 2 && shown === cards[1] && (window.__TEVASK_SCREEN__?.rows(shown) ?? []).join("").trim();
    }),
    30000,
  );
  if (RENDERER === "webgl") await drawShownWithWebgl(s);
  await new Promise((r) => setTimeout(r, 1500));
  // The widget's library defines its classes on the global object. It goes in as the script's
  // own text: the page's policy forbids evaluating strings.
  await s.command("POST", "/execute/sync", {
    script: [join(ui, "xterm", "lib", "xterm.js"), join(ui, "addon-fit", "lib", "addon-fit.js")]
      .map((f) => readFileSync(f, "utf8"))
      // Both rounds wait for their end mark the same way: at the first animation frame whose
      // viewport holds it, which is the frame that draws it.
      .concat(`window.__benchShown = (read, mark) => new Promise((resolve) => {
        const look = () => (read().includes(mark) ? resolve(performance.now()) : requestAnimationFrame(look));
        requestAnimationFrame(look);
      });`)
      .concat("return typeof Terminal;")
      .join(";\n"),
    args: [],
  });

  const tevask = [];
  const bare = [];
  let evaluations = [];
  for (let round = 0; round < ROUNDS; round++) {
    const real = await s.runAsync(async (web, round) => {
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      const id = card.dataset.terminal;
      const drawn = window.__benchShown(() => window.__TEVASK_SCREEN__.rows(card).join(""), `fin-${round}-42`);
      const stats = window.__benchStats;
      stats.messages = stats.batches = stats.bytes = 0;
      const t0 = performance.now();
      await window.__TEVASK__.invoke("term_write", { id, data: `clear; cat '${web}/flood.txt'; echo fin-${round}-$((40+2))\r` });
      const t1 = await drawn;
      return { ms: t1 - t0, arrived: stats.last - t0, messages: stats.messages, batches: stats.batches, bytes: stats.bytes };
    }, web, round);
    tevask.push(real.ms);
    evaluations.push(real);

    const base = await s.runAsync(async (size, line, round, gpu) => {
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      const screen = card.querySelector(".block-term");
      const style = window.__TEVASK_SCREEN__.font(card);
      const rect = screen.getBoundingClientRect();
      const box = document.createElement("div");
      Object.assign(box.style, {
        position: "fixed", left: `${rect.left}px`, top: `${rect.top}px`, width: `${rect.width}px`,
        height: `${rect.height}px`, zIndex: "9999", background: "#000",
      });
      document.body.append(box);
      const term = new Terminal({
        fontFamily: style.fontFamily, fontSize: style.fontSize, lineHeight: 1.2,
        scrollback: 5000, minimumContrastRatio: 3,
      });
      const fitter = new FitAddon.FitAddon();
      term.loadAddon(fitter);
      term.open(box);
      // The same renderer as the page's widget: drawShownWithWebgl loaded it for both.
      if (gpu) term.loadAddon(new WebglAddon.WebglAddon());
      fitter.fit();
      const whole = line + "\r\n";
      const count = Math.floor(size / (line.length + 1));
      const rest = size - count * (line.length + 1);
      // The same chunks a flood reaches the page in: whole lines, about 256 KiB at a time.
      const perChunk = Math.floor((256 * 1024) / whole.length);
      const chunk = whole.repeat(perChunk);
      const viewport = () => {
        const b = term.buffer.active;
        let text = "";
        for (let y = b.viewportY; y < b.viewportY + term.rows; y++) text += b.getLine(y)?.translateToString(true) ?? "";
        return text;
      };
      const drawn = window.__benchShown(viewport, `fin-${round}-42`);
      // A few megabytes queued at a time: the widget refuses more than 50 MB waiting.
      let queued = 0;
      let resume = null;
      const put = async (data) => {
        if (queued >= 16) await new Promise((r) => (resume = r));
        queued++;
        term.write(data, () => {
          queued--;
          const r = resume;
          resume = null;
          r?.();
        });
      };
      const t0 = performance.now();
      for (let n = 0; n + perChunk <= count; n += perChunk) await put(chunk);
      await put(whole.repeat(count % perChunk));
      term.write("x".repeat(Math.max(0, rest - 1)) + "\r\n" + `fin-${round}-42` + "\r\n");
      const t1 = await drawn;
      term.dispose();
      box.remove();
      return t1 - t0;
    }, SIZE, LINE, round, RENDERER === "webgl");
    bare.push(base);
  }
  const rate = (ms) => SIZE / 1e3 / ms;
  const t = median(tevask);
  const b = median(bare);
  console.log(`terminal throughput into the page, ${MB} MB, median of ${ROUNDS} runs each; renderer: ${RENDERER}`);
  console.log(`  widget writing from memory (baseline): ${rate(b).toFixed(1)} MB/s (${bare.map((v) => rate(v).toFixed(1)).join(", ")})`);
  console.log(`  cat in the shown terminal:             ${rate(t).toFixed(1)} MB/s (${tevask.map((v) => rate(v).toFixed(1)).join(", ")})`);
  console.log(`  ratio ${(b / t).toFixed(2)}× (goal >= 0.8×): ${b / t >= 0.8 ? "met" : "NOT met"}`);
  if (!(t > 0 && b > 0) || evaluations.some((e) => e.bytes < SIZE)) {
    console.error("benchmark result is not sane: the flood did not reach the page whole");
    process.exitCode = 1;
  }
  for (const e of evaluations) {
    const seconds = tevask[evaluations.indexOf(e)] / 1e3;
    console.log(
      `  ${e.batches} script evaluations carried ${e.messages} data messages (${(e.bytes / 1e6).toFixed(1)} MB): ` +
        `${(e.batches / seconds).toFixed(0)} evaluations/s, ${(e.bytes / e.batches / 1024).toFixed(0)} KiB each; ` +
        `the last byte reached the page after ${(e.arrived / 1e3).toFixed(2)} s of ${seconds.toFixed(2)} s`,
    );
  }
} finally {
  await s.close();
  home.remove();
}
