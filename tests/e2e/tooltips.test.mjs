// The window's own tooltips: one shown for a control goes with it when the control goes away
// under a pointer that does not move.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chord, makeHome, Session, waitFor } from "./support.mjs";

const ESCAPE = "\uE00C";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

describe("tooltips in the window", { timeout: 180000 }, () => {
  let home;
  let s;

  const invoke = (cmd, args = {}) =>
    s.runAsync((c, a) => window.__TEVASK__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), cmd, args);
  const tooltip = async () => {
    const r = await invoke("test_window_tooltip");
    assert.ok(!r.err, r.err);
    return r.ok;
  };

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    const web = join(home.root, "web");
    mkdirSync(web, { recursive: true });
    writeFileSync(join(web, "package.json"), JSON.stringify({ name: "web", scripts: { hola: "echo hola" } }));
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("the results dock's «Cerrar (Esc)» tooltip goes when Esc closes the dock", async () => {
    const state = await invoke("get_app_state");
    const terminal = await s.run(() => [...document.querySelectorAll(".term-card")].find((c) => !c.hidden)?.dataset.terminal);
    const listed = await invoke("start_action", {
      folder: state.ok.folder,
      action: { type: "listScripts" },
      target: { type: "session", id: terminal },
    });
    assert.ok(listed.ok, listed.err);
    const close = await waitFor("the dock's close button", () =>
      s.command("POST", "/element", { using: "css selector", value: '.dock.is-open [title="Cerrar (Esc)"]' }).catch(() => null),
    );
    // Nothing of the page holds the keys but the document: Esc is the dock's.
    await s.run(() => document.activeElement?.blur());
    await s.mouse([{ type: "pointerMove", origin: { [ELEMENT]: close[ELEMENT] }, x: 0, y: 0 }]);
    assert.equal((await waitFor("the tooltip", tooltip)).text, "Cerrar (Esc)");
    await chord(s, ESCAPE);
    await waitFor("the dock to close", () => s.run(() => !document.querySelector('[title="Cerrar (Esc)"]')));
    await waitFor("the tooltip to go", async () => (await tooltip()) === null);
  });
});
