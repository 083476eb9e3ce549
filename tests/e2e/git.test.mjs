// Git changes in the real window with a real bash: a repository with a changed and a new file,
// its status shown as an action result, the files staged from the page, one diff looked at, a
// commit message proposed by a scripted provider on loopback and finished by hand, and the commit
// found on disk afterwards.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, waitFor } from "./support.mjs";

const git = (cwd, ...args) => execFileSync("git", args, { cwd, encoding: "utf8" }).trim();

// A button found by what a person reads on it or hears for it, clicked with the pointer.
async function press(s, name, within = "") {
  const xpath = `${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`;
  const el = await waitFor(`the button «${name}»`, () => s.command("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), 15000);
  const id = Object.values(el)[0];
  await waitFor(`«${name}» enabled`, () => s.command("GET", `/element/${id}/enabled`, undefined), 15000);
  await s.click(id);
}

const groupTitles = (s) => s.run(() => [...document.querySelectorAll(".git-group h4")].map((h) => h.textContent));

// Answers every request as the provider's API would, with one proposed message, and keeps the
// bodies it was sent.
function fakeProvider(reply) {
  const bodies = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      bodies.push(body);
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ candidates: [{ content: { parts: [{ text: reply }] }, finishReason: "STOP" }] }));
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, bodies, port: server.address().port })));
}

const terminalShown = (s) =>
  waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);

describe("git changes from the window", { timeout: 180000 }, () => {
  let home;
  let s;
  let repo;
  let ai;

  before(async () => {
    ai = await fakeProvider("Sube el precio");
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    home.env.TEVASK_TEST_KEYSTORE = "memory";
    home.env.TEVASK_TEST_BASE_GEMINI = `http://127.0.0.1:${ai.port}`;
    repo = join(home.root, "tienda");
    mkdirSync(repo, { recursive: true });
    git(repo, "init", "-q", "-b", "main");
    git(repo, "config", "user.name", "Ana");
    git(repo, "config", "user.email", "ana@example.com");
    writeFileSync(join(repo, "app.js"), "const precio = 10;\n");
    git(repo, "add", "app.js");
    git(repo, "commit", "-q", "-m", "Primera versión");
    writeFileSync(join(repo, "app.js"), "const precio = 12;\n");
    writeFileSync(join(repo, "notas.md"), "# Notas\n");
    s = await Session.start(home, [repo]);
    await terminalShown(s);
    // A configured provider, as the settings would leave it; the page reads it on its next load.
    await s.runAsync(async () => {
      await window.__TEVASK__.invoke("save_provider_key", { provider: "gemini", key: "clave-de-prueba-123456" });
      await window.__TEVASK__.invoke("set_active_provider", { provider: "gemini" });
    });
    await s.command("POST", "/refresh", {});
    await terminalShown(s);
  });

  after(async () => {
    await s?.close();
    home?.remove();
    ai?.server.close();
  });

  test("changes are shown, staged and committed", async () => {
    // The status is started as a quick action of the session shown, in its terminal.
    await s.runAsync(async () => {
      const { folder } = await window.__TEVASK__.invoke("get_app_state", {});
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      await window.__TEVASK__.invoke("start_action", {
        folder,
        action: { type: "gitStatus" },
        target: { type: "session", id: card.dataset.terminal },
      });
    });
    await waitFor(
      "the results",
      async () => {
        if (await s.run(() => !!document.querySelector(".git-result"))) return true;
        // A finished result may wait in the closed dock.
        await s.run(() => [...document.querySelectorAll("button")].find((b) => /^Resultados/.test(b.textContent.trim()))?.click());
        return false;
      },
      30000,
    );
    assert.deepEqual(await groupTitles(s), ["Cambios sin preparar · 1", "Archivos nuevos · 1"]);
    assert.match(await s.run(() => document.querySelector(".git-result__branch").textContent), /^Rama main/);

    await press(s, "Ver cambios de app.js");
    const diff = await waitFor("the diff", () =>
      s.run(() => {
        const d = document.querySelector('[role="dialog"][aria-label="Cambios en app.js"] .diff-view__text');
        return d && d.textContent;
      }),
    );
    assert.match(diff, /-const precio = 10;\n\+const precio = 12;\n/);
    await press(s, "Listo");

    await press(s, "Preparar app.js");
    await waitFor("app.js staged", async () => (await groupTitles(s)).includes("Preparados para guardar · 1"), 20000);
    await press(s, "Preparar todos", '//section[@aria-label="Archivos nuevos"]');
    await waitFor("both staged", async () => (await groupTitles(s)).join("|") === "Preparados para guardar · 2", 20000);

    await press(s, "Proponer");
    const field = await s.find('input[aria-label="Mensaje del commit"]');
    await waitFor("the proposal", () => s.command("GET", `/element/${field}/property/value`).then((v) => v === "Sube el precio"), 20000);
    // Only the staged names went out, never what the files hold.
    const sent = ai.bodies.join("\n");
    assert.match(sent, /app\.js/);
    assert.match(sent, /notas\.md/);
    assert.doesNotMatch(sent, /precio = 12|# Notas/);
    await s.command("POST", `/element/${field}/value`, { text: " y añade notas" });
    await press(s, "Guardar cambios");
    await waitFor("a clean repository", () => s.run(() => document.querySelector(".git-result")?.textContent.includes("Sin cambios")), 20000);
    assert.equal(git(repo, "log", "-1", "--format=%s"), "Sube el precio y añade notas");
    assert.equal(git(repo, "status", "--porcelain"), "");
  });
});
