// The real window: its size, the page from the asset table, the bridge and the access gate.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, sleep, waitFor } from "./support.mjs";

describe("the main window", { timeout: 120000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    s = await Session.start(home);
    await waitFor("the page to reach the core", () =>
      s.run(() => !!document.querySelector(".app")),
    );
  });

  after(async () => {
    assert.equal(await s?.close(), true, "the program ends when its window closes");
    home?.remove();
  });

  test("opens centred at its size and keeps its minimum", async () => {
    assert.deepEqual(await s.command("GET", "/window/rect"), { x: 340, y: 130, width: 1240, height: 820 });
    assert.deepEqual(await s.run(() => [innerWidth, innerHeight, document.title]), [1240, 820, "Tevask"]);
    const small = await s.command("POST", "/window/rect", { width: 400, height: 300 });
    assert.deepEqual([small.width, small.height], [860, 580]);
    const larger = await s.command("POST", "/window/rect", { width: 1000, height: 700 });
    assert.deepEqual([larger.width, larger.height], [1000, 700]);
    assert.equal((await s.command("GET", "/window/handles")).length, 1);
  });

  test("serves the page from the asset table, and nothing else", async () => {
    assert.equal(await s.command("GET", "/url"), "tevask://localhost/");
    // theme-boot.js ran before the module script, which rendered the app.
    assert.match(await s.run(() => document.documentElement.dataset.theme), /^(light|dark)$/);
    const loads = await s.runAsync(() =>
      Promise.all(
        ["/tevask.svg", "/nope.png", "/assets/"].map(
          (src) =>
            new Promise((resolve) => {
              const img = new Image();
              img.onload = () => resolve(`${src} ${img.naturalWidth > 0 ? "shown" : "empty"}`);
              img.onerror = () => resolve(`${src} failed`);
              img.src = src;
            }),
        ),
      ),
    );
    assert.deepEqual(loads, ["/tevask.svg shown", "/nope.png failed", "/assets/ failed"]);
  });

  test("answers commands from the page with values and the core's sentences", async () => {
    const cases = [
      { cmd: "scan_progress", args: { id: "x", cancel: false }, ok: null },
      { cmd: "test_bridge_echo", args: { value: { a: [1, "dos"] } }, ok: { a: [1, "dos"] } },
      { cmd: "Scan_progress", args: {}, err: "Command Scan_progress not found" },
      {
        cmd: "scan_progress",
        args: { id: "x" },
        err: "invalid args `cancel` for command `scan_progress`: command scan_progress missing required key cancel",
      },
      { cmd: "plugin:window|set_theme", args: { theme: "dark" }, ok: null },
      { cmd: "plugin:window|set_theme", args: { theme: null }, ok: null },
      { cmd: "plugin:notification|notify", args: {}, err: "La página no tiene permiso para «plugin:notification|notify»." },
      { cmd: "plugin:dialog|message", args: {}, err: "La página no tiene permiso para «plugin:dialog|message»." },
    ];
    for (const c of cases) {
      const got = await s.runAsync(
        (cmd, args) => window.__TEVASK__.invoke(cmd, args).then((ok) => ({ ok }), (err) => ({ err })),
        c.cmd,
        c.args,
      );
      assert.deepEqual(got, "ok" in c ? { ok: c.ok } : { err: c.err }, c.cmd);
    }
  });

  test("drops malformed messages and keeps answering", async () => {
    await s.run(() => {
      const port = window.webkit.messageHandlers.tevask;
      for (const m of ["not json", "[1]", JSON.stringify({ cmd: "scan_progress" }), { id: 1 }, 42])
        port.postMessage(m);
      port.postMessage(JSON.stringify({ id: 99, cmd: 5 }));
    });
    const got = await s.runAsync(() => window.__TEVASK__.invoke("scan_progress", { id: "y", cancel: true }));
    assert.equal(got, null);
  });

  test("delivers events and channel messages in the order they were sent, then the answer", async () => {
    const got = await s.runAsync(async () => {
      const log = [];
      const unlisten = window.__TEVASK__.listen("tevask://test", (p) => log.push(`e${p.seq}`));
      const channel = new window.__TEVASK__.Channel((m) => log.push(`c${m.seq}`));
      const value = await window.__TEVASK__.invoke("test_bridge_echo", { value: "fin", channel, count: 300 });
      log.push(value);
      unlisten();
      await window.__TEVASK__.invoke("test_bridge_echo", { value: 0, count: 3 });
      return log;
    });
    const expected = [];
    for (let i = 0; i < 300; i++) expected.push(`e${i}`, `c${i}`);
    expected.push("fin");
    assert.deepEqual(got, expected);
  });

  test("refuses an inline script", async () => {
    const got = await s.runAsync(
      () =>
        new Promise((resolve) => {
          document.addEventListener("securitypolicyviolation", (e) => resolve([e.violatedDirective, window.inlineRan ?? false]), { once: true });
          const script = document.createElement("script");
          script.textContent = "window.inlineRan = true;";
          document.head.appendChild(script);
        }),
    );
    assert.equal(got[1], false);
    assert.match(got[0], /^script-src/);
  });

  test("stays on its own origin", async () => {
    await s.run(() => {
      window.stillHere = "sí";
      location.href = "https://example.invalid/elsewhere";
    });
    // Room for a wrong navigation or window to show up: a busy machine can only make it miss one.
    await sleep(700);
    await s.run(() => window.open("https://example.invalid/popup"));
    await sleep(300);
    assert.deepEqual(await s.run(() => [location.href, window.stillHere]), ["tevask://localhost/", "sí"]);
    assert.equal((await s.command("GET", "/window/handles")).length, 1);
    assert.deepEqual(home.opened(), [], "a script alone opens nothing outside");
  });

  test("hands links that ask for a new window, or come with Ctrl or Shift, to the desktop", async () => {
    await s.run(() => {
      document.body.insertAdjacentHTML(
        "beforeend",
        `<p><a id="blank" href="https://example.invalid/nueva" target="_blank">nueva</a>
            <a id="plain" href="https://example.invalid/aqui">aquí</a>
            <a id="mail" href="mailto:ana@example.invalid">correo</a>
            <a id="file" href="file:///etc/hostname" target="_blank">archivo</a></p>`,
      );
    });
    await s.click(await s.find("#blank"));
    await s.click(await s.find("#plain"));
    await s.click(await s.find("#file"));
    await s.clickWith("\uE009", await s.find("#mail"));
    await waitFor("the links to reach the desktop", () => home.opened().length >= 2);
    // Room for a wrong third one to show up.
    await sleep(500);
    assert.deepEqual(home.opened().sort(), ["https://example.invalid/nueva", "mailto:ana@example.invalid"]);
    assert.equal(await s.command("GET", "/url"), "tevask://localhost/");
    assert.equal(await s.run(() => window.stillHere), "sí");
  });
});
