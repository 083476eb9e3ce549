// Keystroke echo in the real window: a key sent to the shell of the shown terminal until its echo
// is drawn on the page, p50 and p99, against the bare round trip of the same write command (its
// answer, no drawing) measured in the same run. The echo goal is p99 under 16 ms on an idle machine.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_terminal_echo.mjs
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeHome, Session, waitFor } from "../tests/e2e/support.mjs";

const SAMPLES = Number(process.env.SAMPLES ?? 300);

const home = makeHome();
home.env.SHELL = "/bin/bash";
const web = join(home.root, "web");
mkdirSync(web);
const s = await Session.start(home, [web]);
try {
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-rows")), 30000);
  // Let the prompt settle before measuring.
  await new Promise((r) => setTimeout(r, 1500));
  const result = await s.runAsync(async (samples) => {
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    const id = card.dataset.terminal;
    const rows = card.querySelector(".xterm-rows");
    const invoke = (data) => window.__TEVASK__.invoke("term_write", { id, data });
    const drawn = () =>
      new Promise((resolve) => {
        const seen = new MutationObserver(() => {
          seen.disconnect();
          resolve();
        });
        // Attributes are left out: the blinking cursor changes them on its own.
        seen.observe(rows, { childList: true, characterData: true, subtree: true });
      });
    const pct = (list, p) => {
      const sorted = [...list].sort((a, b) => a - b);
      return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
    };
    const echo = [];
    const trip = [];
    for (let i = 0; i < samples; i++) {
      // One key, one echo; the line is cleared now and then so it never wraps.
      if (i % 60 === 59) {
        await Promise.all([drawn(), invoke("\x15")]);
      }
      const wait = drawn();
      const t0 = performance.now();
      void invoke("x");
      await wait;
      echo.push(performance.now() - t0);
      // The baseline: the same command answered, with nothing to draw (an empty write).
      const t1 = performance.now();
      await invoke("");
      trip.push(performance.now() - t1);
    }
    await invoke("\x15");
    return { echo: [pct(echo, 50), pct(echo, 99)], trip: [pct(trip, 50), pct(trip, 99)] };
  }, SAMPLES);
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`keystroke echo drawn: p50 ${ms(result.echo[0])}, p99 ${ms(result.echo[1])} (${SAMPLES} keys)`);
  console.log(`write round trip:     p50 ${ms(result.trip[0])}, p99 ${ms(result.trip[1])}`);
  console.log(`ratio echo/round trip at p99: ${(result.echo[1] / result.trip[1]).toFixed(2)}×; goal p99 < 16 ms: ${result.echo[1] < 16 ? "met" : "not met"}`);
} finally {
  await s.close();
  home.remove();
}
