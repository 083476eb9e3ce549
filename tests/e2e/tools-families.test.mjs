// The system, network, docker and text tools and command flows in the real window with a real
// bash: a test server found by its port and stopped after review, a pid reused between review and
// run left alone, requests to a loopback server, a 3 MB JSON document, a flow resumed from its
// failed step, and containers of a scripted docker on PATH.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { accessSync, chmodSync, constants, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { clickWhenReady, freePort, makeHome, Session, waitFor } from "./support.mjs";

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// A TCP listener of our own on `port`, as a separate program.
const SERVER = `require("node:net").createServer((c) => c.end()).listen(Number(process.argv.at(-1)), "127.0.0.1");`;

// docker as this test scripts it: containers kept in a file, every call written down.
const FAKE_DOCKER = `#!/bin/bash
state="$FAKE_DOCKER_DIR/state"; log="$FAKE_DOCKER_DIR/calls"
printf '%s\\n' "$*" >> "$log"
row() { printf '{"ID":"%s","Names":"%s","Image":"%s","Status":"%s","Ports":"","State":"%s"}\\n' "$@"; }
case "$1" in
  context) echo default ;;
  ps) while read -r id name image st; do
        case "$st" in running) s="Up 1 minute";; paused) s="Up 1 minute (Paused)";; *) s="Exited (0) 1 minute ago";; esac
        row "$id" "$name" "$image" "$s" "$st"
      done < "$state" ;;
  stats) ;;
  start|stop|unpause|restart)
      case "$1" in start|restart|unpause) to=running;; *) to=exited;; esac
      sed -i "s/^\\($2 [^ ]* [^ ]*\\) .*/\\1 $to/" "$state"; echo "$2" ;;
  logs) for i in 1 2 3; do echo "2024-05-01T10:00:0$i línea $i del contenedor"; done ;;
  *) echo "docker: orden desconocida $1" >&2; exit 1 ;;
esac
`;

// Handing a given pid to a new process needs the right to set the kernel's next pid (root).
const NEXT_PID = "/proc/sys/kernel/ns_last_pid";
let canReusePid = true;
try {
  accessSync(NEXT_PID, constants.W_OK);
} catch {
  canReusePid = false;
}

describe("system, network, docker and text tools in the window", { timeout: 600000 }, () => {
  let home;
  let s;
  let web;
  let dockerDir;
  let http;
  const received = [];
  // Every process this test starts, ended whatever the outcome.
  const children = [];

  const clickAt = (xpath, what) => clickWhenReady(s, xpath, what, 20000);
  const press = (name, within = "") => clickAt(`${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`, `«${name}»`);
  const inPanel = '//dialog[@aria-label="Herramientas"]';

  async function fill(css, text) {
    const el = await waitFor(css, () => s.find(css).catch(() => null), 20000);
    await s.command("POST", `/element/${el}/clear`, {});
    await s.command("POST", `/element/${el}/value`, { text });
  }
  // A field of the open tool by its label, typed into as a person does.
  async function fillField(label, text) {
    const xpath = `${inPanel}//label[.//span[@class="tool-field__label" and normalize-space()="${label}"]]//*[self::input or self::textarea]`;
    const found = await waitFor(`the field «${label}»`, () => s.command("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), 20000);
    const el = Object.values(found)[0];
    await s.command("POST", `/element/${el}/clear`, {});
    await s.command("POST", `/element/${el}/value`, { text });
  }

  // The composer's field is the catalogue's search; its draft follows what is typed into it.
  const search = (value) =>
    s.run((v) => {
      const field = document.querySelector(".composer-field");
      field.focus();
      field.value = v;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);

  const text = (css) => s.run((c) => document.querySelector(c)?.textContent ?? null, css);
  const feedback = () => text(".tool-feedback__status strong");

  async function openTool(id, title) {
    if (!(await s.run(() => !!document.querySelector('dialog[aria-label="Herramientas"][open]')))) await press("Herramientas");
    // A new search text closes an open tool and lists the results.
    await search("");
    await search(title);
    await clickAt(`//li[@data-tool="${id}"]//button[contains(@class,"tools-row__main")]`, `the tool «${title}»`);
    await waitFor(`the form of «${title}»`, async () => (await text(".tools-head h2")) === title, 20000);
  }

  // The ports list's row of the listener on `port`, with its text. The listener shows once its
  // program has bound the port: the list is refreshed until then.
  async function portRow(port) {
    const rowXpath = `${inPanel}//li[contains(@class,"process-row")][.//span[contains(@class,"process-row__ports") and contains(concat(" ", normalize-space(), " "), " :${port} ")]]`;
    await waitFor(
      `the row of port ${port}`,
      async () => {
        const found = await s.command("POST", "/element", { using: "xpath", value: rowXpath }).then(() => true, () => false);
        if (!found) await press("Actualizar").catch(() => {});
        return found;
      },
      30000,
    );
    const rowText = await s.run((x) => document.evaluate(x, document, null, 9, null).singleNodeValue?.textContent ?? "", rowXpath);
    return { rowXpath, rowText };
  }

  async function run() {
    await clickAt(`${inPanel}//div[contains(@class,"tool-review")]//button[normalize-space()="Confirmar y ejecutar" or normalize-space()="Ejecutar"]`, "the run button");
  }

  const terminalIdle = () =>
    waitFor("an idle terminal", () => s.runAsync(async () => (await window.__TEVASK__.invoke("get_app_state", {})).sessions.every((t) => !t.busy)), 30000);

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    web = join(home.root, "web");
    mkdirSync(web, { recursive: true });
    writeFileSync(join(web, "server.js"), SERVER);
    dockerDir = join(home.root, "docker");
    mkdirSync(join(dockerDir, "bin"), { recursive: true });
    writeFileSync(join(dockerDir, "bin", "docker"), FAKE_DOCKER);
    chmodSync(join(dockerDir, "bin", "docker"), 0o755);
    writeFileSync(
      join(dockerDir, "state"),
      "aaaaaaaaaaaa web nginx running\nbbbbbbbbbbbb db postgres exited\ncccccccccccc cache redis paused\n",
    );
    home.env.FAKE_DOCKER_DIR = dockerDir;
    home.env.PATH = `${join(dockerDir, "bin")}:${process.env.PATH}`;
    http = createHttpServer((req, res) => {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        received.push({ method: req.method, url: req.url, type: req.headers["content-type"] ?? null, body });
        res.writeHead(200, { "content-type": "application/json", "x-prueba": "sí" });
        res.end(JSON.stringify({ recibido: req.method }));
      });
    });
    await new Promise((resolve) => http.listen(0, "127.0.0.1", resolve));
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  });

  after(async () => {
    for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
    await s?.close();
    http?.close();
    home?.remove();
  });

  test("«liberar puerto» in the search lists only the open ports tool", async () => {
    await press("Herramientas");
    await search("liberar puerto");
    await waitFor("the results", async () => {
      const rows = await s.run(() => [...document.querySelectorAll(".tools-row:not([hidden]) strong")].map((r) => r.textContent));
      return rows.length === 1 && rows[0] === "Puertos abiertos";
    });
  });

  test("the ports tool finds our server with its terminal and stops it after review", async () => {
    const port = await freePort();
    // Started in the background from the terminal, so the terminal is free again.
    await s.runAsync(async (line) => {
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      await window.__TEVASK__.invoke("term_write", { id: card.dataset.terminal, data: line });
    }, `node server.js ${port} &\r`);
    await terminalIdle();
    await openTool("ports", "Puertos abiertos");
    const { rowXpath, rowText } = await portRow(port);
    assert.match(rowText, /node/);
    assert.match(rowText, /Tevask · Terminal 1/);
    const pid = Number(/PID (\d+)/.exec(rowText)[1]);
    assert.ok(alive(pid));
    await press("Detener", rowXpath);
    await waitFor("the review", async () => (await text(".tool-review h3")) === `Detener node · PID ${pid}`, 20000);
    assert.match(await text(".tool-review__command"), new RegExp(`kill -TERM ${pid}`));
    assert.equal(alive(pid), true, "nothing runs before the review is confirmed");
    await run();
    await waitFor("the server to stop", () => !alive(pid), 30000);
    await waitFor("the run's end", async () => (await feedback()) === "Completado · código 0", 30000);
  });

  test("a pid handed to another process between review and run is not signalled", { skip: !canReusePid && "setting the next pid needs root" }, async () => {
    let done = false;
    for (let attempt = 0; attempt < 5 && !done; attempt++) {
      const port = await freePort();
      const server = spawn(process.execPath, ["-e", SERVER, String(port)], { stdio: "ignore" });
      children.push(server);
      const pid = server.pid;
      await openTool("ports", "Puertos abiertos");
      const { rowXpath, rowText } = await portRow(port);
      assert.match(rowText, /Externo/);
      await press("Detener", rowXpath);
      await waitFor("the review", async () => (await text(".tool-review h3")) === `Detener node · PID ${pid}`, 20000);
      // The reviewed process ends and the system gives its pid to a new one.
      server.kill("SIGKILL");
      await new Promise((resolve) => server.once("exit", resolve));
      let other = null;
      for (let i = 0; i < 20 && !other && !alive(pid); i++) {
        writeFileSync(NEXT_PID, String(pid - 1));
        const c = spawn("sleep", ["120"], { stdio: "ignore" });
        children.push(c);
        await new Promise((resolve) => c.once("spawn", resolve));
        if (c.pid === pid) other = c;
        else c.kill("SIGKILL");
      }
      if (!other) {
        // Some other program took the pid first: it must not be signalled either, so start over.
        await press("Cancelar", `${inPanel}//div[contains(@class,"tool-review")]`);
        continue;
      }
      await run();
      await waitFor("the refusal", async () => (await feedback())?.startsWith("Error"), 30000);
      assert.match(await s.run(() => document.querySelector(".tool-output__text")?.textContent ?? ""), /El proceso ha cambiado/);
      assert.equal(alive(pid), true, "the new process with the reused pid is still running");
      other.kill("SIGKILL");
      done = true;
    }
    assert.ok(done, "the pid could be handed on within five attempts");
  });

  test("a GET and a confirmed POST reach a loopback server through the core", async () => {
    const url = `http://127.0.0.1:${http.address().port}/api/items`;
    await openTool("http", "Peticiones HTTP");
    await fillField("URL", url);
    await press("Enviar", inPanel);
    await waitFor("the reply", async () => (await text(".http-reply strong")) === "HTTP 200", 30000);
    assert.equal(await text(".http-body"), '{"recibido":"GET"}');
    assert.deepEqual(received.at(-1), { method: "GET", url: "/api/items", type: null, body: "" });

    await s.run(() => {
      const select = [...document.querySelectorAll(".http-tool select")][0];
      select.value = "POST";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await fillField("Cuerpo JSON", "no es json");
    await waitFor("the body's fault", async () => /^JSON no válido · línea 1, columna 1/.test((await text('.http-tool [role="alert"]')) ?? ""));
    await fillField("Cuerpo JSON", '{"nombre": "Tevask", "n": 12345678901234567890}');
    await press("Enviar", inPanel);
    await press("Confirmar POST", inPanel);
    await waitFor("the POST's reply", async () => (await text(".http-body")) === '{"recibido":"POST"}', 30000);
    assert.deepEqual(received.at(-1), {
      method: "POST",
      url: "/api/items",
      type: "application/json",
      body: '{"nombre": "Tevask", "n": 12345678901234567890}',
    });
    assert.equal(received.length, 2, "the first press of a POST only asks");
  });

  test("a 3 MB JSON document is laid out in the window, its numbers and keys kept", async () => {
    await openTool("json", "Formatear JSON");
    const made = await s.run(() => {
      const items = [];
      for (let i = 0; i < 12000; i++) items.push(`{"id":${i},"n":1.50,"big":12345678901234567890,"id":${i},"texto":"${"x".repeat(200)}"}`);
      const doc = `[${items.join(",")}]`;
      // Set as the field's text, as a paste would, beyond the field's own typing limit.
      const area = document.querySelector(".text-utility textarea");
      area.value = doc;
      area.dispatchEvent(new Event("input", { bubbles: true }));
      return doc.length;
    });
    assert.ok(made > 3_000_000);
    await press("Formatear", inPanel);
    await waitFor("the laid-out text", async () => ((await text(".tool-result")) ?? "").startsWith('[\n  {\n    "id": 0,\n    "n": 1.50,'), 60000);
    const check = await s.run(() => {
      const out = document.querySelector(".tool-result").textContent;
      return { length: out.length, big: out.includes('"big": 12345678901234567890'), note: document.querySelector(".text-utility .tool-note")?.textContent ?? "" };
    });
    assert.ok(check.length > 3_000_000);
    assert.equal(check.big, true);
    assert.equal(check.note, "Se conservan las claves duplicadas · id");
  });

  test("a flow of three steps stops at the failing second one and resumes from it", async () => {
    await terminalIdle();
    await openTool("workflow", "Flujos de comandos");
    await fillField("Nombre del flujo", "Comprobar");
    await s.run(() => {
      const set = (i, v) => {
        const input = document.querySelectorAll(".workflow-step input")[i];
        input.value = v;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      };
      set(0, "echo uno");
      set(1, "test -e listo");
    });
    await press("Añadir paso", inPanel);
    await s.run(() => {
      const input = document.querySelectorAll(".workflow-step input")[2];
      input.value = "echo tres > hecho";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press("Revisar flujo", inPanel);
    await run();
    const statuses = () =>
      s.run(() => [...document.querySelectorAll(".workflow-step")].map((r) => r.querySelector(".workflow-step__status, .btn--danger")?.textContent ?? null));
    await waitFor("the failed step", async () => JSON.stringify(await statuses()) === JSON.stringify(["Completado", "Error 1 · Reanudar", "Pendiente"]), 60000);
    assert.equal(existsSync(join(web, "hecho")), false, "the third step never ran");
    writeFileSync(join(web, "listo"), "");
    await press("Error 1 · Reanudar", inPanel);
    await waitFor("the resume's review", async () => (await text(".tool-review h3")) === "Reanudar desde el paso 2");
    await run();
    await waitFor("the resumed steps", async () => JSON.stringify(await statuses()) === JSON.stringify(["Anterior", "Completado", "Completado"]), 60000);
    assert.equal(readFileSync(join(web, "hecho"), "utf8"), "tres\n");
  });

  test("containers of the docker on PATH offer their state's actions, which run after review", async () => {
    await terminalIdle();
    await openTool("containers", "Contenedores");
    const rowOf = (name) => `${inPanel}//li[contains(@class,"tool-row")][.//strong[normalize-space()="${name}"]]`;
    const buttons = (name) =>
      s.run((x) => {
        const row = document.evaluate(x, document, null, 9, null).singleNodeValue;
        return row ? [...row.querySelectorAll(".tool-row__actions button")].map((b) => b.textContent) : null;
      }, rowOf(name));
    await waitFor("the containers", async () => (await buttons("db")) !== null, 30000);
    assert.match(await text(".docker-tool"), /Contexto · default/);
    assert.deepEqual(await buttons("web"), ["Detener", "Reiniciar", "Logs"]);
    assert.deepEqual(await buttons("db"), ["Iniciar", "Quitar", "Logs"]);
    assert.deepEqual(await buttons("cache"), ["Reanudar"]);

    await press("Iniciar", rowOf("db"));
    await waitFor("the review", async () => (await text(".tool-review h3")) === "Iniciar · db");
    assert.equal(await text(".tool-review__command"), "docker start bbbbbbbbbbbb");
    await run();
    await waitFor("db running", async () => JSON.stringify(await buttons("db")) === JSON.stringify(["Detener", "Reiniciar", "Logs"]), 60000);
    assert.match(readFileSync(join(dockerDir, "calls"), "utf8"), /^start bbbbbbbbbbbb$/m);

    await terminalIdle();
    await press("Logs", rowOf("web"));
    await waitFor("the logs", async () => /línea 3 del contenedor/.test((await text(".tool-output__text")) ?? ""), 60000);
    // The panel gives up height in a short window: the field is brought into its scrolled view.
    await s.run(() => document.querySelector('input[aria-label="Buscar en registros"]')?.scrollIntoView({ block: "center" }));
    await fill('input[aria-label="Buscar en registros"]', "línea 2");
    await waitFor("the filtered logs", async () => (await text(".tool-output__text"))?.trim() === "2024-05-01T10:00:02 línea 2 del contenedor");
  });
  test("every tool offered here opens its form or its result: the 50 but winget, which needs Windows", async () => {
    await terminalIdle();
    await s.run(() => {
      window.__toolErrors = [];
      window.addEventListener("error", (e) => window.__toolErrors.push(String(e.message)));
      window.addEventListener("unhandledrejection", (e) => window.__toolErrors.push(String(e.reason)));
    });
    if (!(await s.run(() => !!document.querySelector('dialog[aria-label="Herramientas"][open]')))) await press("Herramientas");
    await search("");
    if (await s.run(() => !!document.querySelector(".tools-head"))) await press("Volver a herramientas");
    // The category bar scrolls sideways in a panel this narrow; its entry is pressed where it is.
    await s.run(() => document.querySelector('.tools-cat[aria-label^="Todas"]').click());
    const ids = await waitFor("the whole catalogue", async () => {
      const list = await s.run(() => [...document.querySelectorAll(".tools-row")].map((r) => r.dataset.tool));
      return list.length === 49 ? list : null;
    });
    const opened = [];
    for (const id of ids) {
      await clickAt(`//li[@data-tool="${id}"]//button[contains(@class,"tools-row__main")]`, `the tool ${id}`);
      const shown = await waitFor(
        `the form of ${id}`,
        () =>
          s.run(() => {
            const body = document.querySelector(".tools-body");
            const head = document.querySelector(".tools-head h2")?.textContent;
            const busy = body?.querySelector(".tool-status, .scan-line");
            return head && body && !busy && body.textContent.trim() !== "" ? { head, text: body.textContent } : null;
          }),
        30000,
      );
      assert.doesNotMatch(shown.text, /Selecciona otra herramienta\./, id);
      opened.push(id);
      await press("Volver a herramientas");
      // A click that lands while the form is still drawing its last answer can be lost; a person
      // would press again, and so does this wait while the tool is still shown.
      const back = () =>
        s.run(() => {
          if (document.querySelectorAll(".tools-row").length === 49) return true;
          const name = "Volver a herramientas";
          [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name || b.getAttribute("aria-label") === name)?.click();
          return false;
        });
      await waitFor(`the catalogue again after ${id}`, back, 60000).catch(async (e) => {
        const seen = await s.run(() => ({
          head: document.querySelector(".tools-head h2")?.textContent ?? null,
          rows: document.querySelectorAll(".tools-row").length,
          open: !!document.querySelector('dialog[aria-label="Herramientas"][open]'),
          focus: document.activeElement?.outerHTML.slice(0, 120) ?? null,
        }));
        throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
      });
    }
    assert.equal(opened.length, 49);
    assert.ok(!opened.includes("winget"));
    assert.deepEqual(await s.run(() => window.__toolErrors), []);
  });
});
