// What the window says to a person who does not read commands, in the real window with a real bash
// and a scripted AI provider on loopback: a proposal's title, explanation and why it is delicate
// before the command; a tool's review in words with the command folded; a saved command whose
// program is missing stopped before anything is typed; the whole output shown in the window when
// the desktop has no application for it; a program waiting for input answered from the composer.
import assert from "node:assert/strict";
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, screenText, Session, waitFor } from "./support.mjs";

const ENTER = "\uE007";

// Answers each request to /v1/messages with the next scripted tool call; the last one repeats.
function scriptedClaude() {
  let script = [];
  let n = 0;
  const server = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      n += 1;
      const next = script.length > 1 ? script.shift() : (script[0] ?? { name: "responder", input: { respuesta: "Hecho." } });
      res.writeHead(200, { "content-type": "application/json", connection: "close" });
      res.end(
        JSON.stringify({
          id: `msg_${n}`,
          type: "message",
          role: "assistant",
          model: "claude-e2e",
          stop_reason: "tool_use",
          content: [{ type: "tool_use", id: `tu_${n}`, name: next.name, input: next.input }],
        }),
      );
    });
  });
  return {
    script: (replies) => (script = replies.slice()),
    listen: () => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port))),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The desktop's applications for plain text, so the test home can take them away.
function textApplications() {
  const dirs = (process.env.XDG_DATA_DIRS || "/usr/local/share:/usr/share").split(":");
  const found = new Set();
  for (const d of dirs) {
    const apps = join(d, "applications");
    if (!existsSync(apps)) continue;
    for (const f of readdirSync(apps)) {
      if (!f.endsWith(".desktop")) continue;
      try {
        if (/^MimeType=.*\btext\/(plain|x-log)\b/m.test(readFileSync(join(apps, f), "utf8"))) found.add(f);
      } catch {
        // unreadable: not an application the desktop would offer
      }
    }
  }
  return [...found];
}

describe("the window in words", { timeout: 300000 }, () => {
  let home;
  let s;
  let web;
  let ai;

  const invoke = (cmd, args) =>
    s.runAsync((c, a) => window.__TEVASK__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), cmd, args);
  const text = (css) => s.run((q) => document.querySelector(q)?.textContent ?? null, css);
  const texts = (css) => s.run((q) => [...document.querySelectorAll(q)].map((e) => e.textContent), css);
  const screen = () => screenText(s);
  // A button by what it reads or what it is called, pressed once it is there and enabled.
  const press = (label, within = "") =>
    waitFor(`«${label}»`, () =>
      s.run(
        (l, w) => {
          const scope = w ? document.querySelector(w) : document;
          const b = [...(scope?.querySelectorAll("button") ?? [])].find(
            (x) => !x.closest(".is-leaving, [inert]") && (x.textContent.trim() === l || x.getAttribute("aria-label") === l),
          );
          if (!b || b.disabled) return false;
          b.click();
          return true;
        },
        label,
        within,
      ),
    );
  async function typeInComposer(line) {
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/clear`, {});
    await s.command("POST", `/element/${field}/value`, { text: line });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
  }
  async function terminal() {
    const { ok } = await invoke("get_app_state", {});
    return ok.sessions.find((t) => t.folder === ok.folder);
  }
  const idle = () => waitFor("the terminal to be free", async () => !(await terminal())?.busy, 30000);

  before(async () => {
    ai = scriptedClaude();
    const port = await ai.listen();
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    home.env.TEVASK_TEST_BASE_CLAUDE = `http://127.0.0.1:${port}`;
    home.env.TEVASK_TEST_KEYSTORE = "memory";
    // This desktop has no application for a text file.
    const taken = textApplications();
    if (taken.length)
      appendFileSync(join(home.dirs.XDG_CONFIG_HOME, "mimeapps.list"), `[Removed Associations]\ntext/plain=${taken.join(";")};\ntext/x-log=${taken.join(";")};\n`);
    web = join(home.root, "web");
    mkdirSync(join(web, "build"), { recursive: true });
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    assert.ok((await invoke("save_provider_key", { provider: "claude", key: "sk-ant-e2e-0000000000" })).ok);
    await invoke("set_active_provider", { provider: "claude" });
    await invoke("set_ai_autonomy", { autonomy: "ask" });
    await s.command("POST", "/refresh", {});
    await waitFor("the terminal screen again", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    await waitFor("the terminal's folder", async () => (await terminal())?.cwd === web, 30000);
  });

  after(async () => {
    await s?.close();
    await ai?.close();
    home?.remove();
  });

  test("a proposal says what it will do and why it is delicate, whole and in view, before the command", async () => {
    ai.script([
      {
        name: "proponer_comando",
        input: { titulo: "Borrar la carpeta build", comando: "rm -rf build", explicacion: "Quita lo compilado para empezar de cero. No toca tu código.", delicado: true },
      },
      { name: "tarea_terminada", input: { resumen: "Hecho.", evidencia: "Visto.", completa: true } },
    ]);
    await press("Agente");
    await typeInComposer("borra lo compilado");
    await waitFor("the proposal", async () => (await text('[aria-label="Comando por confirmar"] code')) === "rm -rf build", 30000);
    const about = await s.run(() => {
      const row = document.querySelector('[aria-label="Comando por confirmar"]');
      const box = row.querySelector(".strip__about");
      const explain = box?.querySelector(".strip__explain");
      const r = explain?.getBoundingClientRect();
      return {
        delicate: row.classList.contains("is-delicate"),
        lines: box ? [...box.children].map((e) => e.textContent) : [],
        // Shown whole: drawn, not cut at its right edge, and above the command.
        shown: !!r && r.height > 0 && explain.scrollWidth <= explain.clientWidth + 1,
        above: !!box && box.getBoundingClientRect().bottom <= row.querySelector("code").getBoundingClientRect().top + 1,
      };
    });
    assert.equal(about.delicate, true);
    assert.equal(about.lines[0], "Borrar la carpeta build");
    assert.equal(about.lines[1], "Quita lo compilado para empezar de cero. No toca tu código.");
    assert.match(about.lines[2] ?? "", /^(Es delicado porque .+\.|.+\.)$/);
    assert.ok(about.shown && about.above, JSON.stringify(about));
    await press("Descartar");
    await waitFor("the proposal declined", async () => (await text('[aria-label="Comando por confirmar"]')) === null, 20000);
    assert.ok(existsSync(join(web, "build")));
  });

  test("a tool's review says what it will do, with the command folded under «Ver el comando»", async () => {
    await press("Comando");
    await press("Herramientas");
    await waitFor("the tools panel", () => s.run(() => !!document.querySelector('dialog[aria-label="Herramientas"][open]')), 60000);
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/value`, { text: "archivos y carpetas" });
    await waitFor("the tool highlighted", async () => (await text(".tools-row.is-highlighted strong")) === "Archivos y carpetas", 60000);
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor("the tool", async () => (await text(".tools-head h2")) === "Archivos y carpetas", 60000);
    await press("Nueva carpeta");
    const name = await waitFor(
      "the name field",
      () =>
        s
          .command("POST", "/element", { using: "xpath", value: '//label[contains(@class,"tool-field")][.//span[normalize-space()="Nueva carpeta"]]//input' })
          .then((e) => Object.values(e)[0], () => null),
      20000,
    );
    await s.command("POST", `/element/${name}/value`, { text: "informes" });
    await press("Revisar comando");
    await waitFor("the review's words", async () => (await text(".tool-review__says")) === `Crear la carpeta «informes» en ${web}.`, 60000);
    const folded = await s.run(() => {
      const fold = document.querySelector(".tool-review__fold");
      return { open: fold.open, shown: document.querySelector(".tool-review__command").checkVisibility() };
    });
    assert.deepEqual(folded, { open: false, shown: false });
    await s.click(await s.find(".tool-review__fold > summary"));
    await waitFor("the command shown", () => s.run(() => document.querySelector(".tool-review__command").checkVisibility()), 20000);
    assert.equal(await text(".tool-review__command"), `mkdir -- '${web}/informes'`);
    await press("Cancelar", ".tool-review");
    await press("Cerrar herramientas");
    assert.ok(!existsSync(join(web, "informes")));
  });

  test("a saved command whose program is missing says so in Spanish and types nothing", async () => {
    const saved = await invoke("save_command", {
      command: { id: null, title: "Probar red", command: "programa-ausente-e2e -c 1 localhost", icon: "play", folders: [], confirm: false },
    });
    assert.ok(saved.ok, saved.err);
    await s.command("POST", "/refresh", {});
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    const before = (await invoke("get_app_state", {})).ok.activities.length;
    await waitFor("the saved command's row", () =>
      s.run(() => {
        const li = [...document.querySelectorAll('aside[aria-label="Mis comandos"] li')].find((l) => l.textContent.includes("Probar red"));
        const b = li?.querySelector("button.srow__main");
        if (!b) return false;
        b.click();
        return true;
      }),
    );
    await waitFor("the notice", async () => (await texts(".toast__text")).includes("Falta el programa «programa-ausente-e2e». Instálalo con tu gestor de paquetes."), 20000);
    assert.equal((await invoke("get_app_state", {})).ok.activities.length, before);
    assert.ok(!(await screen()).includes("programa-ausente-e2e"));
  });

  test("«Salida completa» without an application for it shows the whole output in the window", async () => {
    await idle();
    await press("Comando");
    await typeInComposer("seq 1 400");
    await waitFor("the output", async () => (await screen()).includes("400"), 20000);
    await idle();
    await press((await s.run(() => document.querySelector('.term-card:not([hidden]) [aria-label^="Más acciones de"]').getAttribute("aria-label"))));
    await press("Salida completa");
    const shown = await waitFor("the output in the window", () =>
      s.run(() => {
        const sheet = document.querySelector('[role="dialog"][aria-label="Salida completa"]');
        return sheet ? { note: sheet.querySelector(".output-sheet__note")?.textContent, text: sheet.querySelector("pre")?.textContent ?? "" } : null;
      }),
    20000);
    assert.equal(shown.note, "El escritorio no pudo abrir la salida en otra aplicación, así que aquí la tienes entera.");
    const lines = shown.text.trim().split("\n");
    assert.equal(lines[0], "1");
    assert.equal(lines[lines.length - 1], "400");
    // No desktop text in English reached a notice.
    assert.ok(!(await texts(".toast__text")).some((t) => /application|registered/i.test(t)));
    await press("Listo");
  });

  test("a program waiting for input is answered from the composer, which says so", async () => {
    await idle();
    const count = (await invoke("get_app_state", {})).ok.sessions.length;
    await typeInComposer("cat");
    const offer = await waitFor("the offer to answer", () => text(".composer__offer"), 20000);
    assert.equal(offer, "«cat» está esperando que le respondas: lo que escribas irá a él. Para escribir otro comando, pulsa «Responder».");
    assert.equal(await s.run(() => document.querySelector(".composer__reply").getAttribute("aria-pressed")), "true");
    await typeInComposer("respuesta-para-cat");
    // The terminal echoes the typed line and cat writes it back.
    await waitFor("cat's answer", async () => (await screen()).split("respuesta-para-cat").length > 2, 20000);
    assert.equal((await invoke("get_app_state", {})).ok.sessions.length, count, "no new terminal");
    await invoke("term_write", { id: (await terminal()).id, data: "\u0004" });
    await idle();
  });
});
