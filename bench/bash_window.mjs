// The window the page benchmarks measure: a private profile, bash as the shell, one folder open,
// its terminal drawn, and a script timeout long enough for one measuring script on a loaded
// machine.
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { makeHome, Session, waitFor } from "../tests/e2e/support.mjs";

export async function startBashWindow(scriptTimeout = 600000) {
  const home = makeHome();
  home.env.SHELL = "/bin/bash";
  const web = join(home.root, "web");
  mkdirSync(web);
  const s = await Session.start(home, [web]);
  try {
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    await s.command("POST", "/timeouts", { script: scriptTimeout });
  } catch (e) {
    await s.close();
    home.remove();
    throw e;
  }
  return { home, s, web };
}

// RENDERER=webgl has a benchmark draw its measured terminal with the widget's WebGL renderer,
// loaded from ui/node_modules (the page does not ship it), instead of the page's DOM renderer.
export const RENDERER = process.env.RENDERER === "webgl" ? "webgl" : "dom";
const WEBGL = join(dirname(fileURLToPath(import.meta.url)), "..", "ui", "node_modules", "@xterm", "addon-webgl", "lib", "addon-webgl.js");

// Loads the WebGL renderer into the shown terminal's widget, until its canvas replaces the rows.
export async function drawShownWithWebgl(s) {
  // The library defines its class on the global object; it goes in as the script's own text:
  // the page's policy forbids evaluating strings.
  await s.command("POST", "/execute/sync", { script: `${readFileSync(WEBGL, "utf8")};\nreturn typeof WebglAddon;`, args: [] });
  await s.run(() => {
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    window.__TEVASK_SCREEN__.widget(card).loadAddon(new window.WebglAddon.WebglAddon());
  });
  await waitFor(
    "the terminal drawn with WebGL",
    () =>
      s.run(() => {
        const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
        return !card.querySelector(".xterm-rows") && !!card.querySelector(".xterm-screen canvas");
      }),
    30000,
  );
}
