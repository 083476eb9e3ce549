// Floods in the real window: every line of a 200 MB flood reaches the shown terminal's widget,
// in order and without a write refused, then the end and the prompt after it, while the core's
// memory stays bounded; a hidden terminal's flood shows right once its card is shown.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, screenRows, Session, waitFor } from "./support.mjs";

// 23,500,000 numbered lines: about 200 MB.
const LINES = 23_500_000;
const HIDDEN_LINES = 300_000;

function peakKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmHWM:\s+(\d+)/.exec(status)[1]);
}

async function rowsOf(s, terminalId) {
  const shown = await s.run((id) => document.querySelector(`.term-card[data-terminal="${id}"]`)?.hidden === false, terminalId);
  return shown ? screenRows(s, terminalId) : null;
}

function shownTerminal(s) {
  return s.run(() => [...document.querySelectorAll(".term-card")].find((c) => !c.hidden)?.dataset.terminal ?? null);
}

function ctrl(s, key) {
  return s.run((key) => window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true })), key);
}

describe("floods", { timeout: 900000 }, () => {
  let home;
  let s;
  let first;

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    // The sanitizers' quarantine would hold freed memory and hide what the flood kept.
    home.env.ASAN_OPTIONS = [process.env.ASAN_OPTIONS, "quarantine_size_mb=16"].filter(Boolean).join(":");
    // Xvfb has no GPU: WebKit paints through Mesa's software rasterizer on its GPU painting
    // threads, which segfaulted there (dmesg: SkiaGPUWorker in swrast_dri.so) at this test's paint
    // rate. What is tested here is the flow of bytes, so WebKit paints with the processor.
    home.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING = "1";
    const web = join(home.root, "web");
    mkdirSync(web);
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    first = await shownTerminal(s);
    // Every channel opened from now on is watched: its numbered lines must arrive one after the
    // other, each handed to the widget without the widget refusing it.
    await s.run(() => {
      const watch = { next: 1, wrong: 0, refused: 0, carry: "" };
      window.__flood = watch;
      Object.defineProperty(window.__TEVASK__.Channel.prototype, "onmessage", {
        configurable: true,
        set(fn) {
          const watched = (m) => {
            if (m && m.kind === "data" && typeof m.data === "string") {
              const lines = (watch.carry + m.data).split("\n");
              watch.carry = lines.pop();
              for (const raw of lines) {
                // The shell's markers (OSC) and colours (CSI) around the output are not lines.
                const line = raw.replace(/\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]|\r/g, "");
                if (!/^\d+$/.test(line)) continue;
                if (Number(line) === watch.next) watch.next++;
                else watch.wrong++;
              }
            }
            try {
              return fn(m);
            } catch (e) {
              watch.refused++;
              throw e;
            }
          };
          Object.defineProperty(this, "onmessage", { value: watched, writable: true });
        },
      });
    });
    await ctrl(s, "t");
    await waitFor(
      "the second terminal shown",
      async () => {
        const id = await shownTerminal(s);
        return id && id !== first && (await rowsOf(s, id))?.some((r) => r.trim() !== "");
      },
      30000,
    );
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("200 MB into the shown terminal: every line, in order, then the end and the prompt", async () => {
    const id = await shownTerminal(s);
    const before = peakKiB(s.app);
    await s.runAsync((id, lines) => window.__TEVASK__.invoke("term_write", { id, data: `seq 1 ${lines}; echo fin-$((40+2))\r` }), id, LINES);
    const rows = await waitFor(
      "the end of the flood and the prompt after it",
      async () => {
        const r = await rowsOf(s, id);
        const end = r ? r.findIndex((row) => row === "fin-42") : -1;
        return end >= 0 && r.slice(end + 1).some((row) => row !== "") ? r : null;
      },
      840000,
    );
    const watch = await s.run(() => window.__flood);
    assert.equal(watch.refused, 0, "the widget refused a write");
    assert.equal(watch.wrong, 0, "a numbered line came out of order");
    assert.equal(watch.next, LINES + 1, "numbered lines that reached the widget");
    const end = rows.indexOf("fin-42");
    assert.equal(rows[end - 1], String(LINES));
    // The flood passed through bounded queues: the core's peak grew by far less than the flood.
    const grew = (peakKiB(s.app) - before) / 1024;
    assert.ok(grew < 160, `the core's peak memory grew by ${grew.toFixed(0)} MiB`);
  });

  test("a flood into a hidden terminal shows right once its card is shown", async () => {
    const shown = await shownTerminal(s);
    assert.notEqual(shown, first);
    await s.runAsync((id, lines) => window.__TEVASK__.invoke("term_write", { id, data: `seq 1 ${lines}; echo fin-oculta-$((1+1))\r` }), first, HIDDEN_LINES);
    // Done when its command is finished in the page's record of runs.
    await waitFor(
      "the hidden terminal's command to finish",
      () =>
        s.run((id) => {
          const st = window.__TEVASK_PAGE__.getState();
          return Object.values(st.activities).some((a) => a.session === id && a.runs.some((r) => r.command.includes("fin-oculta") && !r.running));
        }, first),
      120000,
    );
    assert.equal(await s.run((id) => document.querySelector(`.term-card[data-terminal="${id}"] .xterm`), first), null);
    await ctrl(s, "Tab");
    const rows = await waitFor(
      "the hidden terminal's screen, rebuilt",
      async () => {
        const r = await rowsOf(s, first);
        return r && r.includes("fin-oculta-2") ? r : null;
      },
      60000,
    );
    const end = rows.indexOf("fin-oculta-2");
    assert.deepEqual(rows.slice(end - 3, end), [HIDDEN_LINES - 2, HIDDEN_LINES - 1, HIDDEN_LINES].map(String));
    assert.ok(rows.slice(end + 1).some((row) => row !== ""), "the prompt after the end");
  });
});
