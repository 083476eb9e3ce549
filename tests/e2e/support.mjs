// Drives the real window through WebKitWebDriver, speaking WebDriver over HTTP with fetch.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const BIN = process.env.TEVASK_BIN;
if (!BIN) throw new Error("TEVASK_BIN must name the tevask program to test");

export { sleep };

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A private home for one program: data, config and cache folders of its own and, unless `bare`,
// a default handler for web and mail links that only writes down what it was asked to open.
export function makeHome({ bare = false } = {}) {
  const root = mkdtempSync(join(tmpdir(), "tevask-e2e-"));
  const dirs = {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_STATE_HOME: join(root, "state"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  const opened = join(root, "opened.txt");
  const home = {
    root,
    // Xvfb has no GPU: WebKit's GPU painting threads then run on Mesa's software rasterizer,
    // which segfaults now and then under them (the kernel's log: SkiaGPUWorker in swrast_dri.so)
    // and takes the page's process along. The window is tested painting with the processor.
    env: { ...process.env, ...dirs, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" },
    dirs,
    // Every address the default handler was given so far.
    opened() {
      try {
        return readFileSync(opened, "utf8").split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },
    remove() {
      // The page's helper processes may still be writing their caches as they end.
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  if (bare) return home;
  const handler = join(root, "open-link.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(handler, 0o755);
  const apps = join(dirs.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const types = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"];
  writeFileSync(
    join(apps, "fake-links.desktop"),
    `[Desktop Entry]\nType=Application\nName=Links\nExec=${handler} %u\nMimeType=${types.join(";")};\n`,
  );
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=fake-links.desktop`).join("\n")}\n`,
  );
  return home;
}

// `timeout` only ends a test that would otherwise hang: it is far above what a loaded machine needs.
export async function waitFor(what, probe, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Waits for the document a reload brings, by its ready mark: the caller marked the old one with
// `window.beforeReload = true`. A script that meets the old document unloading gets no answer,
// which only means the new one is not there yet.
export async function waitForReload(s, what = "the reloaded page") {
  return waitFor(what, () =>
    s
      .run(() => !window.beforeReload && performance.getEntriesByName("tevask:ready").length > 0 && !!document.querySelector(".app"))
      .catch((e) => {
        if (e.webdriver === "no such frame" || /unload/.test(e.message)) return false;
        throw e;
      }),
  );
}

// Clicks the element `xpath` finds once it is there, enabled and takes the pointer: a sheet that
// is still fading in, or a card still sliding, cannot take the click yet.
export async function clickWhenReady(s, xpath, what, timeout = 15000) {
  const el = await waitFor(what, () => s.command("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), timeout);
  const id = Object.values(el)[0];
  await waitFor(`${what} enabled`, () => s.command("GET", `/element/${id}/enabled`), timeout);
  await waitFor(
    `${what} clickable`,
    () =>
      s.click(id).then(
        () => true,
        (e) => {
          if (["element not interactable", "element click intercepted", "stale element reference"].includes(e.webdriver)) return false;
          throw e;
        },
      ),
    timeout,
  );
}

function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendantsOf(pid) {
  const all = [];
  for (const child of childrenOf(pid)) all.push(child, ...descendantsOf(child));
  return all;
}

function stop(pid) {
  if (!(pid > 0)) return;
  try {
    process.kill(pid, "SIGKILL");
  } catch {
    // already gone
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// One WebKitWebDriver with one session on a freshly started Tevask.
export class Session {
  static async start(home, args = []) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: home.env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    const session = new Session(driver, `http://127.0.0.1:${port}`);
    try {
      await waitFor("the driver", () => session.request("GET", "/status").then(() => true, () => false));
      const created = await session.request("POST", "/session", {
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary: BIN, args: ["--automation", ...args] } },
        },
      });
      session.id = created.sessionId;
      session.env = home.env;
    } catch (e) {
      // A start that failed leaves no driver or program behind to hold the next file's start.
      for (const pid of descendantsOf(driver.pid)) stop(pid);
      driver.kill("SIGKILL");
      throw e;
    }
    session.app = childrenOf(driver.pid)[0];
    return session;
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
    this.oldDrivers = [];
  }

  // Waits for the driver to delete the session, which it does when the page's process ends,
  // whatever ended it. A script met by that end gets no answer, which says nothing yet.
  waitForSessionEnd(what = "the session to end with the page's process") {
    return waitFor(what, () =>
      this.run(() => false).catch((e) => {
        if (e.webdriver === "invalid session id") return true;
        if (e.webdriver === "unknown error") return false;
        throw e;
      }),
    );
  }

  // A new session on the same program after the driver deleted the old one: the window lives
  // on, and a driver pointed at the inspector address the first one gave the program is handed
  // the same view again.
  async reattach() {
    const entry = readFileSync(`/proc/${this.app}/environ`, "utf8")
      .split("\0")
      .find((v) => v.startsWith("WEBKIT_INSPECTOR_SERVER="));
    if (!entry) throw new Error("the program has no inspector address");
    const port = await freePort();
    // The first driver started the program: it stays until the end, so that nothing takes the
    // program down with it.
    this.oldDrivers.push(this.driver);
    this.driver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${entry.split("=")[1]}`], {
      env: this.env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    this.base = `http://127.0.0.1:${port}`;
    await waitFor("the driver", () => this.request("GET", "/status").then(() => true, () => false));
    const created = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: BIN } } },
    });
    this.id = created.sessionId;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (json.value && json.value.error) {
      const error = new Error(`${method} ${path}: ${json.value.error}: ${json.value.message}`);
      error.webdriver = json.value.error;
      throw error;
    }
    return json.value;
  }

  command(method, path, body) {
    return this.request(method, `/session/${this.id}${path}`, body);
  }

  // Runs `fn` in the page; it gets `args` and returns a value (or a promise of one).
  run(fn, ...args) {
    const script = `return (${fn.toString()}).apply(null, arguments)`;
    return this.command("POST", "/execute/sync", { script, args });
  }

  // Like run(), for functions that return a promise: its settled value comes back.
  runAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn.toString()}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    return this.command("POST", "/execute/async", { script, args }).then((r) => {
      if ("error" in r) throw new Error(`page: ${r.error}`);
      return r.value;
    });
  }

  async find(css) {
    const found = await this.command("POST", "/element", { using: "css selector", value: css });
    return found[ELEMENT];
  }

  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }

  // Plays a sequence of mouse steps (`pointerMove`, `pointerDown`, …) and releases the buttons.
  async mouse(steps) {
    await this.command("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }],
    });
    await this.command("DELETE", "/actions");
  }

  // Holds `key` (a WebDriver key code) while clicking the element with the mouse.
  async clickWith(key, element) {
    await this.command("POST", "/actions", {
      actions: [
        { type: "key", id: "keys", actions: [{ type: "keyDown", value: key }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: key }] },
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await this.command("DELETE", "/actions");
  }

  // Closes the window as a person does and waits for the program's own orderly exit (which saves
  // the terminals with their screens) before ending the session: ending the session first may
  // stop the program before that exit is done.
  async quit() {
    // Taken while the program lives: once it has ended, its page's processes are no longer its
    // children, and they may still be writing their caches into the home.
    const helpers = this.app ? descendantsOf(this.app) : [];
    try {
      await this.command("DELETE", "/window");
    } catch {
      // the window may already be gone
    }
    if (this.app) await waitFor("the program to end", () => !alive(this.app), 15000).catch(() => {});
    return this.close(helpers);
  }

  // Ends the session (which closes the window) and waits for the program, and the page's
  // processes it started, to end.
  async close(started = []) {
    const helpers = [...new Set([...started, ...(this.app ? descendantsOf(this.app) : [])])];
    try {
      await this.command("DELETE", "");
    } catch {
      // the window may already be gone
    }
    if (this.app) await waitFor("the program to end", () => !alive(this.app), 60000).catch(() => {});
    const stillRunning = this.app ? alive(this.app) : true;
    await waitFor("the page's processes to end", () => !helpers.some(alive), 15000).catch(() => {});
    // A program that did not end (a crashed page) would keep the single-instance name from the
    // next start: it is stopped here, and the caller still learns it did not end by itself.
    for (const pid of [...(this.app ? [this.app] : []), ...helpers]) if (alive(pid)) stop(pid);
    await waitFor("the stopped processes to be gone", () => !helpers.some(alive), 15000).catch(() => {});
    this.driver.kill();
    for (const driver of this.oldDrivers) driver.kill();
    return !stillRunning;
  }
}

// Presses one chord, modifiers held down around the key.
export async function chord(s, ...keys) {
  const down = keys.map((value) => ({ type: "keyDown", value }));
  const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
  await s.command("POST", "/actions", { actions: [{ type: "key", id: "kbd", actions: [...down, ...up] }] });
  await s.command("DELETE", "/actions");
}

// What the shown terminal's rows say, joined as they are drawn (a wrapped line reads on), read
// from its widget whichever renderer draws it.
export function screenText(s) {
  return s.run(() => {
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    return card ? (window.__TEVASK_SCREEN__?.rows(card) ?? []).join("") : "";
  });
}

// The rows of the terminal `id`'s widget, their trailing blanks cut; none when it has no widget.
export function screenRows(s, id) {
  return s.run((id) => {
    const card = document.querySelector(`.term-card[data-terminal="${id}"]`);
    return card ? (window.__TEVASK_SCREEN__?.rows(card)?.map((r) => r.trimEnd()) ?? null) : null;
  }, id);
}

// Starts the program on a new folder `name` of the home, with bash, until its terminal is drawn.
export async function startInFolder(home, name = "web") {
  home.env.SHELL = "/bin/bash";
  const dir = join(home.root, name);
  mkdirSync(dir, { recursive: true });
  const s = await Session.start(home, [dir]);
  await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  return { s, dir };
}

// The Anthropic messages API on loopback, answering each request with the next scripted reply;
// the last one repeats. A reply is a tool call {name, input}, or {status, body} for a failure,
// with an optional delay, or held until the promise `until` settles.
export function fakeClaude(replies = []) {
  const seen = [];
  let script = replies.slice();
  const server = createHttpServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", async () => {
      seen.push({ path: req.url, body });
      const next = script.length > 1 ? script.shift() : (script[0] ?? { name: "responder", input: { respuesta: "Hecho." } });
      if (next.delay) await sleep(next.delay);
      if (next.until) await next.until;
      const status = next.status ?? 200;
      const reply = next.body ?? {
        id: `msg_${seen.length}`,
        type: "message",
        role: "assistant",
        model: "claude-e2e",
        stop_reason: "tool_use",
        content: [{ type: "tool_use", id: `tu_${seen.length}`, name: next.name, input: next.input }],
      };
      res.writeHead(status, { "content-type": "application/json", connection: "close" });
      res.end(JSON.stringify(reply));
    });
  });
  return {
    seen,
    script(next) {
      script = next.slice();
    },
    // The messages of the last request the core sent, as text.
    lastUserText() {
      const last = seen[seen.length - 1];
      if (!last) return "";
      return JSON.stringify(JSON.parse(last.body).messages ?? []);
    },
    listen: () => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port))),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A private home with bash whose Claude is the scripted provider on `port`, keys kept in memory.
export function claudeHome(port) {
  const home = makeHome();
  home.env.SHELL = "/bin/bash";
  home.env.TEVASK_TEST_BASE_CLAUDE = `http://127.0.0.1:${port}`;
  home.env.TEVASK_TEST_KEYSTORE = "memory";
  return home;
}

// A start on a new folder whose Claude is the scripted provider on `port`.
export async function startWithClaude(port) {
  const home = claudeHome(port);
  const { s } = await startInFolder(home);
  return { home, s };
}

// Types into the field `css` after emptying it; an empty text only empties it.
export async function typeIn(s, css, text) {
  const field = await s.find(css);
  await s.command("POST", `/element/${field}/clear`, {});
  if (text) await s.command("POST", `/element/${field}/value`, { text });
}

// Clicks, as a hand does, the first element matching `css` whose text or label is `text`.
export async function clickText(s, css, text) {
  await waitFor(`«${text}»`, () =>
    s.run(
      (c, t) => {
        // A closed overlay leaves an inert copy behind while it plays out: never that one.
        const el = [...document.querySelectorAll(c)].find(
          (e) => !e.closest(".is-leaving, [inert]") && (e.textContent === t || e.getAttribute("aria-label") === t),
        );
        if (!el) return null;
        el.setAttribute("data-e2e", "target");
        return true;
      },
      css,
      text,
    ),
  );
  const el = await s.find('[data-e2e="target"]');
  await s.run(() => document.querySelector('[data-e2e="target"]').removeAttribute("data-e2e"));
  await s.click(el);
}

// Starts the program as a person would, with its own environment; resolves with its exit code.
export function startAgain(args, { env, cwd }) {
  return new Promise((resolve, reject) => {
    const child = spawn(BIN, args, { env, cwd, stdio: ["ignore", "ignore", "inherit"] });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second start did not end"));
    }, 20000);
    child.once("error", reject);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
}
