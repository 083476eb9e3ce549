// The window the page benchmarks measure: a private profile, bash as the shell, one folder open,
// its terminal drawn, and a script timeout long enough for one measuring script on a loaded
// machine.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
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
