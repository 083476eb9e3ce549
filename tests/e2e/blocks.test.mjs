// The agent's work in the real window with a real bash and a scripted AI provider on loopback:
// proposals confirmed, edited and trusted in the strip, a rejected key retried, a question
// answered, a file creation approved in the agent panel, a pause with a correction. A case whose
// page commands the core does not answer yet is skipped and says which ones.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { claudeHome, fakeClaude, screenText, Session, waitFor } from "./support.mjs";

const ENTER = "\uE007";
const SHIFT = "\uE008";

const propose = (comando, extra = {}) => ({
  name: "proponer_comando",
  input: { titulo: "Probar", comando, explicacion: "Lo pide la prueba.", delicado: false, ...extra },
});

describe("the agent in the window", { timeout: 300000 }, () => {
  let home;
  let s;
  let web;
  let fake;
  let missing = [];

  const invoke = (cmd, args) =>
    s.runAsync((c, a) => window.__TEVASK__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), cmd, args);

  function needs(t, commands) {
    const absent = commands.filter((c) => missing.includes(c));
    if (absent.length) t.skip(`the core does not answer ${absent.join(", ")} yet`);
    return absent.length === 0;
  }

  const screen = () => screenText(s);
  const text = (css) => s.run((q) => document.querySelector(q)?.textContent ?? null, css);
  const clickButton = (label) =>
    s.run((l) => {
      const b = [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === l || x.getAttribute("aria-label") === l);
      if (!b || b.disabled) return false;
      b.click();
      return true;
    }, label);

  // Every activity of the earlier cases has ended, so none of them takes this case's replies.
  const quiet = () =>
    waitFor(
      "the earlier activities to end",
      () =>
        s.runAsync(async () => {
          const { activities } = await window.__TEVASK__.invoke("get_app_state", {});
          return activities.every((a) => ["succeeded", "failed", "cancelled", "declined", "outOfCatalog"].includes(a.status));
        }),
      30000,
    );

  async function ask(request, replies) {
    await quiet();
    fake.script(replies);
    await waitFor("agent mode", () => clickButton("Agente"));
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/clear`, {});
    await s.command("POST", `/element/${field}/value`, { text: request });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
  }

  async function keyInComposer(...keys) {
    const field = await s.find(".composer-field");
    await s.command("POST", "/actions", {
      actions: [{ type: "key", id: "k", actions: [...keys.map((k) => ({ type: "keyDown", value: k })), ...keys.reverse().map((k) => ({ type: "keyUp", value: k }))] }],
    });
    await s.command("DELETE", "/actions");
    return field;
  }

  const confirmRow = () => text('[aria-label="Comando por confirmar"] code');

  before(async () => {
    fake = fakeClaude();
    home = claudeHome(await fake.listen());
    web = join(home.root, "web");
    mkdirSync(web, { recursive: true });
    writeFileSync(join(web, "package.json"), JSON.stringify({ name: "web", scripts: { hola: "echo script-hola-$((2+3))" } }));
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    for (const cmd of ["start_action", "submit_prompt", "confirm_activity", "answer_clarification", "retry_activity", "approve_agent", "control_agent", "decline_activity"]) {
      const r = await invoke(cmd, {});
      if (r.err && /not found|desconocid/i.test(r.err)) missing.push(cmd);
    }
    const saved = await invoke("save_provider_key", { provider: "claude", key: "sk-ant-e2e-0000000000" });
    assert.ok(saved.ok, saved.err);
    await invoke("set_active_provider", { provider: "claude" });
    await invoke("set_ai_autonomy", { autonomy: "ask" });
    // The page learns the configured provider from a fresh snapshot.
    await s.command("POST", "/refresh", {});
    await waitFor("the terminal screen again", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    await waitFor("the shell's prompt", async () => (await screen()).trim() !== "", 15000);
  });

  after(async () => {
    await s?.close();
    await fake?.close();
    home?.remove();
  });

  // The session key the page shows, and the terminal it focuses.
  const where = () =>
    s.runAsync(async () => {
      const state = await window.__TEVASK__.invoke("get_app_state", {});
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      return { folder: state.folder, terminal: card?.dataset.terminal };
    });

  test("a script that is not trusted waits in the strip; «Siempre» runs it and the next run does not ask", async (t) => {
    if (!needs(t, ["start_action", "confirm_activity"])) return;
    const { folder, terminal } = await where();
    const listed = await invoke("start_action", { folder, action: { type: "listScripts" }, target: { type: "session", id: terminal } });
    assert.ok(listed.ok, listed.err);
    await waitFor("the scripts card in the dock", () => clickButton("Ejecutar el script hola"), 20000);
    await waitFor("the script in the strip", async () => (await confirmRow()) === "npm run hola", 20000);
    assert.ok(await clickButton("Siempre"));
    await waitFor("the script's output", async () => (await screen()).includes("script-hola-5"), 30000);
    await waitFor("the terminal to be free", () => s.run(() => !document.querySelector(".term-card__running")), 30000);
    await waitFor("the second run", () => clickButton("Ejecutar el script hola"), 20000);
    await waitFor("the second output", async () => (await screen()).split("script-hola-5").length > 2, 30000);
    assert.equal(await confirmRow(), null);
  });

  test("a proposed `echo desde-ia` waits in the strip and runs on Enter", async (t) => {
    if (!needs(t, ["submit_prompt", "confirm_activity"])) return;
    await ask("saluda desde la IA", [propose("echo desde-ia"), { name: "tarea_terminada", input: { resumen: "Saludado.", evidencia: "Se vio desde-ia.", completa: true } }]);
    await waitFor("the proposal", async () => (await confirmRow()) === "echo desde-ia", 20000);
    await keyInComposer(ENTER);
    await waitFor("its output", async () => (await screen()).split("desde-ia").length > 2, 20000);
    await waitFor("the strip to leave the question", async () => (await confirmRow()) === null, 20000);
  });

  test("an edited proposal runs as edited", async (t) => {
    if (!needs(t, ["submit_prompt", "confirm_activity"])) return;
    await ask("enseña algo", [propose("echo propuesta"), { name: "tarea_terminada", input: { resumen: "Hecho.", evidencia: "Visto.", completa: true } }]);
    await waitFor("the proposal", async () => (await confirmRow()) === "echo propuesta", 20000);
    await waitFor("Editar", () => clickButton("Editar"));
    // The field is drawn after the click's render, which a loaded machine delays.
    const edit = await waitFor("the edit field", () => s.find('textarea[aria-label="Comando a ejecutar"]').catch(() => null), 20000);
    await s.command("POST", `/element/${edit}/clear`, {});
    await s.command("POST", `/element/${edit}/value`, { text: "echo editada-$((20+1))" });
    await s.command("POST", `/element/${edit}/value`, { text: ENTER });
    await waitFor("the edited command's output", async () => (await screen()).includes("editada-21"), 20000);
    assert.ok(!(await screen()).includes("propuesta\n"));
  });

  test("trusting the first step (Shift+Enter) runs the next proposal without asking", async (t) => {
    if (!needs(t, ["submit_prompt", "confirm_activity"])) return;
    await ask("haz dos pasos", [
      propose("echo paso-uno"),
      propose("echo paso-$((1+1))"),
      { name: "tarea_terminada", input: { resumen: "Dos pasos.", evidencia: "paso-2 visto.", completa: true } },
    ]);
    await waitFor("the first proposal", async () => (await confirmRow()) === "echo paso-uno", 20000);
    await keyInComposer(SHIFT, ENTER);
    await waitFor("the second step's output", async () => (await screen()).includes("paso-2"), 30000);
    const requests = fake.seen.length;
    assert.ok(requests >= 2);
  });

  test("a rejected key is shown with its retry, and the retry gets the answer", async (t) => {
    if (!needs(t, ["submit_prompt", "retry_activity"])) return;
    await ask("¿qué hora es?", [
      { status: 401, body: { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } } },
      { name: "responder", input: { respuesta: "Ahora sí contesto." } },
    ]);
    await waitFor("the failure in the strip", () => s.run(() => !!document.querySelector(".strip--err")), 20000);
    assert.ok(await clickButton("Reintentar"));
    await waitFor("the answer", async () => ((await text(".strip")) ?? "").includes("Ahora sí contesto."), 20000);
  });

  test("a question of the AI is answered from the composer", async (t) => {
    if (!needs(t, ["submit_prompt", "answer_clarification"])) return;
    await ask("limpia la carpeta", [{ name: "pedir_aclaracion", input: { pregunta: "¿Qué carpeta limpio?" } }, { name: "responder", input: { respuesta: "Entendido." } }]);
    await waitFor("the question", async () => ((await text(".strip")) ?? "").includes("¿Qué carpeta limpio?"), 20000);
    assert.equal(await s.run(() => document.querySelector(".composer-field").placeholder), "Responde al agente…");
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/value`, { text: "la de build" });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor("the answer reaching the AI", () => fake.lastUserText().includes("la de build"), 20000);
  });

  test("a file creation denied, then allowed, leaves the file on disk", async (t) => {
    if (!needs(t, ["submit_prompt", "approve_agent"])) return;
    const create = { name: "crear_archivo", input: { ruta: "nota.txt", contenido: "hola desde la IA\n" } };
    await ask("crea una nota", [
      create,
      create,
      { name: "tarea_terminada", input: { resumen: "Creado.", evidencia: "nota.txt existe.", completa: true } },
    ]);
    await waitFor("the approval", async () => (await text('[aria-label="Autorizar operación"] strong')) === "Crear archivo", 20000);
    assert.equal(await confirmRow(), null);
    assert.ok(((await text(".agent__args")) ?? "").includes("ruta · nota.txt"));
    assert.ok(await clickButton("Denegar"));
    await waitFor("the denial reaching the AI", () => fake.lastUserText().includes("Permiso denegado"), 20000);
    await waitFor("the second approval", () => clickButton("Permitir una vez"), 20000);
    // The file is created before its text is written: wait for the whole text.
    const note = join(web, "nota.txt");
    await waitFor("the file", () => existsSync(note) && readFileSync(note, "utf8") === "hola desde la IA\n", 20000);
  });

  test("a paused task continues with a correction the AI then sees", async (t) => {
    if (!needs(t, ["submit_prompt", "control_agent"])) return;
    // The plan makes it a task with a panel; the slow step after it is paused in flight.
    await ask("prepara el proyecto", [
      { name: "planificar", input: { pasos: ["Mirar", "Cambiar"], actual: 1 } },
      { name: "responder", input: { respuesta: "Sin corregir." }, delay: 3000 },
      { name: "responder", input: { respuesta: "Con pnpm." } },
    ]);
    await waitFor("Pausar", () => clickButton("Pausar"), 20000);
    const field = await waitFor("the correction field", () => s.find('textarea[aria-label="Cambiar instrucciones"]').catch(() => null), 20000);
    await s.command("POST", `/element/${field}/value`, { text: "usa pnpm" });
    assert.ok(await clickButton("Continuar"));
    await waitFor("the correction reaching the AI", () => fake.lastUserText().includes("usa pnpm"), 30000);
    assert.ok(fake.lastUserText().includes("Correcciones posteriores del usuario"));
  });
});
