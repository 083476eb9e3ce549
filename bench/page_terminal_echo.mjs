// Keystroke echo in the real window: a key sent to the shell of the shown terminal until its echo
// is drawn on the page, p50 and p99, against the bare round trip of the same write command (its
// answer, no drawing) measured in the same run. The echo goal is p99 under 16 ms on an idle machine.
// The parts are measured too: the key until its echo reaches the page's channel handler (the
// core, the pty, the shell and the bridge), from there until it is drawn (the widget and the
// page's frames), and the interval between the page's animation frames while idle.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_terminal_echo.mjs
import { waitFor } from "../tests/e2e/support.mjs";
import { drawShownWithWebgl, RENDERER, startBashWindow } from "./bash_window.mjs";

// Smoke mode (TEVASK_BENCH_SMOKE=1): a few keys, checked for sanity only.
const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const SAMPLES = Number(process.env.SAMPLES ?? (SMOKE ? 10 : 300));

const { home, s } = await startBashWindow();
try {
  // A blinking cursor draws on its own; with it off every draw after a key is the key's echo.
  await s.run(() => {
    localStorage.setItem("tevask-cursor-blink", "off");
    window.__beforeReload = true;
    location.reload();
  });
  await waitFor(
    "the terminal after the reload",
    () => s.run(() => !window.__beforeReload && !!document.querySelector(".term-card .xterm-screen")).catch(() => false),
    30000,
  );
  // Every channel handler is wrapped from here on, and a new terminal (Ctrl+T) mounts a view
  // whose channel notes when each piece of output reaches the page.
  await s.run(() => {
    window.__drawWaiters = [];
    const gl = window.WebGL2RenderingContext?.prototype;
    if (gl) {
      const draw = gl.drawElementsInstanced;
      gl.drawElementsInstanced = function (...args) {
        const waiters = window.__drawWaiters.splice(0);
        for (const w of waiters) w();
        return draw.apply(this, args);
      };
    }
    window.__arrived = [];
    Object.defineProperty(window.__TEVASK__.Channel.prototype, "onmessage", {
      configurable: true,
      set(fn) {
        const wrapped = (m) => {
          if (m && m.kind === "data") window.__arrived.push(performance.now());
          return fn(m);
        };
        Object.defineProperty(this, "onmessage", { value: wrapped, writable: true });
      },
    });
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "t", ctrlKey: true, bubbles: true }));
  });
  await waitFor(
    "the second terminal shown",
    () =>
      s.run(() => {
        const cards = [...document.querySelectorAll(".term-card")];
        return cards.length === 2 && !cards[1].hidden && !!cards[1].querySelector(".xterm-rows")?.textContent.trim();
      }),
    30000,
  );
  if (RENDERER === "webgl") await drawShownWithWebgl(s);
  // Let the prompt settle before measuring.
  await new Promise((r) => setTimeout(r, 1500));
  const result = await s.runAsync(async (samples) => {
    const frames = await new Promise((resolve) => {
      const at = [];
      const tick = (t) => {
        at.push(t);
        if (at.length < 121) requestAnimationFrame(tick);
        else resolve(at.slice(1).map((v, i) => v - at[i]));
      };
      requestAnimationFrame(tick);
    });
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    const id = card.dataset.terminal;
    const rows = card.querySelector(".xterm-rows");
    // The DOM renderer changes the rows; the GPU one draws on its canvas.
    const invoke = (data) => window.__TEVASK__.invoke("term_write", { id, data });
    const drawn = () =>
      new Promise((resolve) => {
        if (!rows) {
          window.__drawWaiters.push(resolve);
          return;
        }
        const seen = new MutationObserver(() => {
          seen.disconnect();
          resolve();
        });
        // Attributes are left out: the cursor's own changes are not the echo.
        seen.observe(rows, { childList: true, characterData: true, subtree: true });
      });
    const pct = (list, p) => {
      const sorted = [...list].sort((a, b) => a - b);
      return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
    };
    const echo = [];
    const trip = [];
    const reach = [];
    const draw = [];
    for (let i = 0; i < samples; i++) {
      // One key, one echo; the line is cleared now and then so it never wraps.
      if (i % 60 === 59) {
        await Promise.all([drawn(), invoke("\x15")]);
      }
      const wait = drawn();
      window.__arrived.length = 0;
      const t0 = performance.now();
      void invoke("x");
      await wait;
      const shown = performance.now();
      echo.push(shown - t0);
      if (window.__arrived.length > 0) {
        reach.push(window.__arrived[0] - t0);
        draw.push(shown - window.__arrived[0]);
      }
      // The baseline: the same command answered, with nothing to draw (an empty write).
      const t1 = performance.now();
      await invoke("");
      trip.push(performance.now() - t1);
    }
    await invoke("\x15");
    const both = (list) => [pct(list, 50), pct(list, 99)];
    return { echo: both(echo), trip: both(trip), reach: both(reach), draw: both(draw), frames: both(frames) };
  }, SAMPLES);
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`renderer: ${RENDERER}`);
  console.log(`keystroke echo drawn: p50 ${ms(result.echo[0])}, p99 ${ms(result.echo[1])} (${SAMPLES} keys)`);
  console.log(`write round trip:     p50 ${ms(result.trip[0])}, p99 ${ms(result.trip[1])}`);
  console.log(`  key to its echo reaching the page: p50 ${ms(result.reach[0])}, p99 ${ms(result.reach[1])}`);
  console.log(`  echo reaching the page to drawn:   p50 ${ms(result.draw[0])}, p99 ${ms(result.draw[1])}`);
  console.log(`  animation frame interval, idle:    p50 ${ms(result.frames[0])}, p99 ${ms(result.frames[1])}`);
  if (![...result.echo, ...result.trip].every((v) => Number.isFinite(v) && v > 0)) {
    console.error("benchmark result is not sane: a key's echo or round trip was not timed");
    process.exitCode = 1;
  }
  console.log(`ratio echo/round trip at p99: ${(result.echo[1] / result.trip[1]).toFixed(2)}×; goal p99 < 16 ms: ${result.echo[1] < 16 ? "met" : "not met"}`);
} finally {
  await s.close();
  home.remove();
}
