// A keystroke in the tools catalogue's search in the real window: the composer's field in tools
// mode, from the input until the panel's rows are drawn again and laid out, p50 and p99, against
// the same keystroke in the composer's own mode (no panel, nothing searched) measured in the same
// run. The goal is p99 under 16 ms per keystroke.
//
//   TEVASK_BIN=build/bench/tevask xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
//     node bench/page_tools_search.mjs
import { startBashWindow } from "./bash_window.mjs";

// Smoke mode (TEVASK_BENCH_SMOKE=1): a few keys, checked for sanity only.
const SMOKE = process.env.TEVASK_BENCH_SMOKE === "1";
const SAMPLES = Number(process.env.SAMPLES ?? (SMOKE ? 20 : 400));

const { home, s } = await startBashWindow();
try {
  const measure = (tools) =>
    s.runAsync(
      async (samples, tools) => {
        const press = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name)?.click();
        const open = () => !!document.querySelector('dialog[aria-label="Herramientas"][open]');
        if (tools && !open()) press("Herramientas");
        await new Promise((r) => setTimeout(r, 300));
        const field = document.querySelector(".composer-field");
        const words = ["c", "cr", "cre", "crea", "crear", "crear ", "crear c", "crear ca", "crear car", "crear carpeta", "crear carpet", "g", "gi", "git", "", "d", "di", "dis", "disco", ""];
        const times = [];
        const scripts = [];
        for (let i = 0; i < samples; i++) {
          const t0 = performance.now();
          field.value = words[i % words.length];
          field.dispatchEvent(new Event("input", { bubbles: true }));
          // The page renders in the microtask after the input's handler; then style and layout.
          await Promise.resolve();
          await Promise.resolve();
          scripts.push(performance.now() - t0);
          void document.body.offsetHeight;
          times.push(performance.now() - t0);
          // Let the page's effects and the frame run before the next key, as between real keys.
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        }
        field.value = "";
        field.dispatchEvent(new Event("input", { bubbles: true }));
        const pct = (list, p) => {
          const sorted = [...list].sort((a, b) => a - b);
          return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
        };
        return [pct(times, 50), pct(times, 99), pct(scripts, 50), pct(scripts, 99)];
      },
      SAMPLES,
      tools,
    );
  const base = await measure(false);
  const search = await measure(true);
  if (SMOKE && ![...base, ...search].every((v) => Number.isFinite(v) && v >= 0)) throw new Error("the smoke run measured nothing");
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(`keystroke, composer (baseline):   p50 ${ms(base[0])}, p99 ${ms(base[1])} (${SAMPLES} keys)`);
  console.log(`keystroke, tools catalogue:    p50 ${ms(search[0])}, p99 ${ms(search[1])}`);
  console.log(`  of which script (render):  baseline p50 ${ms(base[2])}, p99 ${ms(base[3])}; catalogue p50 ${ms(search[2])}, p99 ${ms(search[3])}`);
  console.log(`ratio at p99: ${(search[1] / base[1]).toFixed(2)}×; goal p99 < 16 ms: ${search[1] < 16 ? "met" : "not met"}`);
} finally {
  await s.close();
  home.remove();
}
