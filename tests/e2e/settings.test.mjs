// Setting up an AI provider from the window, as a person who never used a console would: the key
// typed in "Ajustes", the provider's models fetched, one chosen, the connection and the tools
// tested against a scripted provider on loopback; then the agent answers in the composer. The key
// never shows in the page, its storage or the core's snapshot.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { clickText, startWithClaude, typeIn, waitFor } from "./support.mjs";

const ENTER = "\uE007";
const KEY = "sk-ant-e2e-buena-7391";
const WRONG = "sk-ant-e2e-mala-0000";

// A provider that knows one key and one model of its own, answers the connection test with text,
// the tool probe with the code it was asked for and an agent request with an answer.
function fakeClaude() {
  const seen = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      seen.push({ method: req.method, path: req.url, key: req.headers["x-api-key"] });
      const send = (status, json) => {
        res.writeHead(status, { "content-type": "application/json", connection: "close" });
        res.end(JSON.stringify(json));
      };
      if (req.headers["x-api-key"] !== KEY) {
        return send(401, { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } });
      }
      if (req.method === "GET" && req.url.startsWith("/v1/models")) {
        return send(200, { data: [{ type: "model", id: "claude-e2e", display_name: "Claude E2E" }], has_more: false });
      }
      const request = JSON.parse(body || "{}");
      const tools = (request.tools ?? []).map((t) => t.name);
      const message = (content) => send(200, { id: "msg_1", type: "message", role: "assistant", model: request.model, stop_reason: "end_turn", content });
      if (tools.includes("comprobar")) {
        const code = /codigo igual a (\w+)/.exec(JSON.stringify(request.messages))?.[1] ?? "";
        return message([{ type: "tool_use", id: "tu_1", name: "comprobar", input: { codigo: code } }]);
      }
      if (tools.length > 0) {
        return message([{ type: "tool_use", id: "tu_2", name: "responder", input: { respuesta: "Hola desde el agente." } }]);
      }
      return message([{ type: "text", text: "OK" }]);
    });
  });
  return {
    seen,
    listen: () => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port))),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe("setting up an AI provider in the window", { timeout: 240000 }, () => {
  let home;
  let s;
  let fake;

  const sheetText = (css) => s.run((c) => document.querySelector(`.sheet.settings ${c}`)?.textContent ?? null, css);

  before(async () => {
    fake = fakeClaude();
    const port = await fake.listen();
    ({ home, s } = await startWithClaude(port));
  });

  after(async () => {
    await s?.close();
    await fake?.close();
    home?.remove();
  });

  test("opens Ajustes from the sidebar and reaches Claude's page", async () => {
    await clickText(s, ".sidebar button", "Ajustes");
    await waitFor("the settings", () => s.run(() => document.querySelector('[role="dialog"][aria-label="Ajustes"] h2')?.textContent === "Ajustes"));
    assert.equal(await sheetText('[data-page="ai"] .settings__value'), "Sin configurar");
    await clickText(s, ".settings__row-title", "Inteligencia artificial");
    await waitFor("the AI page", async () => (await sheetText("h2")) === "Inteligencia artificial");
    await clickText(s, ".settings__row-title", "Claude");
    await waitFor("Claude's page", async () => (await sheetText("h2")) === "Claude");
    assert.equal(await sheetText(".settings__back"), "IA");
  });

  test("a wrong key is said to be rejected, in place", async () => {
    await typeIn(s, '.sheet.settings input[type="password"]', WRONG);
    await typeIn(s, '.sheet.settings input[placeholder="Escribir un identificador de modelo"]', "claude-e2e");
    await clickText(s, ".sheet.settings button", "Probar conexión");
    await waitFor("the failure", async () => ((await sheetText(".ps__fail b")) ?? "").startsWith("✕ Clave rechazada"), 30000);
    assert.equal(await sheetText(".ps__fail b"), "✕ Clave rechazada · HTTP 401");
  });

  test("the right key lists the provider's models, one is chosen, and the connection and tools work", async () => {
    await typeIn(s, '.sheet.settings input[placeholder="Escribir un identificador de modelo"]', "");
    await typeIn(s, '.sheet.settings input[type="password"]', KEY);
    await clickText(s, ".sheet.settings .settings__row-title", "Consultar modelos del proveedor");
    await waitFor("the model count", async () => / modelos? disponibles? para esta clave\.$/.test((await sheetText(".ps__message")) ?? ""), 30000);
    const picker = await s.run(() => [...document.querySelectorAll(".sheet.settings .select")].find((b) => b.getAttribute("aria-label").startsWith("Modelo de Claude"))?.getAttribute("aria-label"));
    await clickText(s, ".sheet.settings .select", picker);
    await waitFor("the model list", () => s.run(() => !!document.querySelector('[role="listbox"][aria-label="Modelo de Claude"]')));
    await clickText(s, '[role="listbox"][aria-label="Modelo de Claude"] [role="option"]', "claude-e2e");
    await waitFor("the choice", () => s.run(() => !!document.querySelector('.sheet.settings [aria-label="Modelo de Claude: claude-e2e"]')));

    await clickText(s, ".sheet.settings button", "Probar conexión");
    await waitFor("the connection", async () => ((await sheetText(".ps__ok")) ?? "").startsWith("✓ Conexión correcta con claude-e2e ("), 30000);
    assert.match(await sheetText(".ps__ok"), /^✓ Conexión correcta con claude-e2e \(.+\)\. Clave guardada\.$/);
    assert.equal(await s.run(() => document.querySelector('.sheet.settings input[type="password"]').value), "");

    await clickText(s, ".sheet.settings button", "Probar herramientas");
    await waitFor("the probe", async () => (await sheetText(".ps__message")) === "✓ claude-e2e ha llamado correctamente a la herramienta de prueba.", 30000);
    assert.ok(fake.seen.some((r) => r.method === "GET" && r.key === KEY));
  });

  test("the key shows nowhere in the page, its storage or the snapshot", async () => {
    const where = await s.runAsync(async () => ({
      html: document.documentElement.outerHTML,
      storage: JSON.stringify({ ...localStorage }),
      state: JSON.stringify(await window.__TEVASK__.invoke("get_app_state", {})),
    }));
    for (const [name, text] of Object.entries(where)) {
      assert.ok(!text.includes(KEY), `the key is in the ${name}`);
      assert.ok(!text.includes(WRONG), `the wrong key is in the ${name}`);
    }
    assert.ok(where.state.includes('"claude-e2e"'));
  });

  test("back in the session, the agent answers with the chosen model", async () => {
    await clickText(s, ".sheet.settings button", "Listo");
    await waitFor("the sheet to close", () => s.run(() => !document.querySelector('[role="dialog"][aria-label="Ajustes"]')));
    await clickText(s, ".composer__modes button", "Agente");
    await waitFor("the model picker", () => s.run(() => document.querySelector(".model-picker")?.getAttribute("aria-label")?.startsWith("Claude: claude-e2e")));
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/value`, { text: "¿qué hay en esta carpeta?" });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor("the agent's answer", () => s.run(() => document.body.textContent.includes("Hola desde el agente.")), 30000);
  });
});
