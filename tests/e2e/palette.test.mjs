// Finding past work again in the real window with a real bash: the palette opens the run history,
// the search finds a request by its words without their accents and a line that only the saved
// full output still holds (the run history's filter finds that line too), the run history runs a
// command again in its own terminal, and the processes view restarts a command or says why it
// could not.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { chord, clickText, fakeClaude, startWithClaude, typeIn, waitFor } from "./support.mjs";

const CTRL = "\uE009";
const SHIFT = "\uE008";
const ENTER = "\uE007";
const ESCAPE = "\uE00C";

const LONG = "printf 'cam%s\\n' ion-guardado; yes relleno-de-salida | head -n 3000";

describe("finding past work in the window", { timeout: 300000 }, () => {
  let home;
  let s;
  let fake;

  const invoke = (cmd, args) => s.runAsync((c, a) => window.__TEVASK__.invoke(c, a), cmd, args);
  const state = () => invoke("get_app_state", {});
  // The folder's whole records: the snapshot carries most activities shortened.
  const runsOf = async (command) =>
    (await invoke("folder_activities", { folder: (await state()).folder })).flatMap((a) =>
      a.runs.filter((r) => r.command === command).map((r) => ({ ...r, session: a.session, id: a.id })),
    );
  const dialogs = () => s.run(() => [...document.querySelectorAll('[role="dialog"]')].filter((d) => !d.closest(".is-leaving")).map((d) => d.getAttribute("aria-label")));
  const idle = () => waitFor("the terminal to be free", () => s.run(() => !document.querySelector(".term-card__running")), 30000);

  // Keys into a field as they are, after what it holds.
  const send = async (css, text) => s.command("POST", `/element/${await s.find(css)}/value`, { text });

  async function runInComposer(command) {
    await clickText(s, ".composer__modes button", "Comando");
    await typeIn(s, ".composer-field", command);
    await send(".composer-field", ENTER);
  }

  before(async () => {
    fake = fakeClaude([{ name: "responder", input: { respuesta: "Está en el garaje." } }]);
    const port = await fake.listen();
    ({ home, s } = await startWithClaude(port));
    await invoke("save_provider_key", { provider: "claude", key: "sk-ant-e2e-0000000000" });
    await invoke("set_provider_model", { provider: "claude", model: "claude-e2e" });
    await s.command("POST", "/refresh", {});
    await waitFor("the terminal screen again", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    await waitFor("the shell's folder", async () => (await state()).sessions.some((t) => t.cwd), 15000);

    // A request in the agent's words, and a run whose first line only its saved log keeps.
    await clickText(s, ".composer__modes button", "Agente");
    await typeIn(s, ".composer-field", "¿Dónde está el Camión rojo?");
    await send(".composer-field", ENTER);
    await waitFor("the agent's answer", () => s.run(() => document.body.textContent.includes("Está en el garaje.")), 30000);
    await runInComposer(LONG);
    await waitFor("the long run to end", async () => (await runsOf(LONG)).some((r) => !r.running), 30000);
    await idle();
    // Later work makes the core keep only the end of that output; its whole log stays on disk.
    const { folder, sessions } = await state();
    for (let i = 0; i < 21; i++) {
      const started = await invoke("start_action", { folder, action: { type: "exec", command: `echo paso-${i}` }, target: { type: "session", id: sessions[0].id } });
      await waitFor(`step ${i}`, async () => (await state()).activities.find((a) => a.id === started.id)?.status === "succeeded", 20000);
    }
    await waitFor("the old output cut", async () => (await runsOf(LONG))[0]?.truncated, 20000);
  });

  after(async () => {
    await s?.close();
    await fake?.close();
    home?.remove();
  });

  test("Ctrl+K, «hist» and Enter open the run history", async () => {
    await s.click(await s.find(".composer-field"));
    await chord(s, CTRL, "k");
    await waitFor("the palette", async () => (await dialogs()).includes("Paleta rápida"));
    await waitFor("the palette's field", () => s.run(() => document.activeElement?.getAttribute("aria-label") === "Buscar en la paleta"), 5000);
    await typeIn(s, 'input[aria-label="Buscar en la paleta"]', "hist");
    await send('input[aria-label="Buscar en la paleta"]', ENTER);
    await waitFor("the run history", async () => (await dialogs()).join() === "Historial de ejecuciones");
    const rows = await s.run(() => [...document.querySelectorAll(".history__command")].map((c) => c.textContent));
    assert.ok(rows.includes(LONG), rows.join("\n"));
    await waitFor("the focus in the history", () => s.run(() => !!document.activeElement?.closest('[role="dialog"]')), 5000);
    await chord(s, ESCAPE);
    await waitFor("the history to close", async () => (await dialogs()).length === 0);
    await waitFor("the focus back in the composer", () => s.run(() => document.activeElement?.classList.contains("composer-field")), 5000);
  });

  test("Ctrl+Mayús+F «camion» finds the request and the saved output line", async () => {
    await chord(s, CTRL, SHIFT, "f");
    await waitFor("the search", async () => (await dialogs()).includes("Buscar en todas las sesiones"));
    await typeIn(s, 'input[aria-label="Buscar en todas las sesiones"]', "camion");
    const where = await waitFor(
      "both hits",
      async () => {
        const tags = await s.run(() => [...document.querySelectorAll(".hit .tag")].map((t) => t.textContent));
        return tags.includes("Petición") && tags.some((t) => t.startsWith("Salida completa · línea ")) ? tags : null;
      },
      20000,
    );
    assert.deepEqual(where.filter((t) => t === "Petición"), ["Petición"]);
    const marked = await s.run(() => document.querySelector(".hit .hit__snippet mark")?.textContent);
    assert.equal(marked, "Camión");

    await clickText(s, ".hit .tag", where.find((t) => t.startsWith("Salida completa")));
    await waitFor("the run in the history", async () => (await dialogs()).join() === "Historial de ejecuciones");
    const hit = await s.run(() => document.querySelector(".run-detail__hit")?.textContent);
    assert.match(hit, /^Línea \d+ · camion-guardado$/);
  });

  test("the run history's filter finds a line that only the saved full output holds", async () => {
    // The sheet puts the focus in itself as it opens: keys typed before would land elsewhere.
    await waitFor("the focus in the history", () => s.run(() => !!document.activeElement?.closest('[role="dialog"]')), 5000);
    const field = await s.find(".history__filter");
    await s.command("POST", `/element/${field}/value`, { text: "camion-guardado" });
    const rows = await waitFor(
      "only the long run",
      async () => {
        const r = await s.run(() => [...document.querySelectorAll(".history__command")].map((c) => c.textContent));
        return r.length === 1 ? r : null;
      },
      20000,
    );
    assert.deepEqual(rows, [LONG]);
  });

  test("«Volver a ejecutar» runs the command again in its own terminal", async () => {
    const command = LONG;
    const [first] = await runsOf(command);
    await clickText(s, ".run-detail__actions button", "Volver a ejecutar");
    await waitFor("the sheet to close", async () => (await dialogs()).length === 0);
    const again = await waitFor("the second run", async () => {
      const runs = await runsOf(command);
      return runs.length === 2 && !runs[1].running ? runs[1] : null;
    }, 30000);
    assert.equal(again.session, first.session);
    assert.notEqual(again.id, first.id);
    await idle();
  });

  test("«Procesos y puertos» restarts a `sleep 30` in its terminal", async () => {
    await runInComposer("sleep 30");
    await waitFor("the sleep to run", async () => (await runsOf("sleep 30")).some((r) => r.running), 20000);
    await clickText(s, ".toolbar button", "Procesos y puertos");
    await waitFor("the process row", () => s.run(() => document.querySelector(".processes__command")?.textContent === "sleep 30"));
    await clickText(s, ".processes__row button", "Reiniciar");
    const runs = await waitFor("the restarted sleep", async () => {
      const r = await runsOf("sleep 30");
      return r.length === 2 && r[1].running ? r : null;
    }, 30000);
    assert.equal(runs[0].running, false);
    assert.equal(runs[1].session, runs[0].session);
    await clickText(s, ".processes__row button", "Detener");
    await waitFor("nothing running", () => s.run(() => document.querySelector(".processes__empty")?.textContent === "Nada en marcha"), 30000);
  });

  test("a command that ignores the stop is not restarted, and the view says so after 12 s", async () => {
    const command = "bash -c 'trap \"\" INT; sleep 90'";
    await clickText(s, ".sheet.work button", "Cerrar");
    await runInComposer(command);
    await waitFor("the stubborn command to run", async () => (await runsOf(command)).some((r) => r.running), 20000);
    await clickText(s, ".toolbar button", "Procesos y puertos");
    await clickText(s, ".processes__row button", "Reiniciar");
    await waitFor("Reiniciando…", () => s.run(() => document.querySelector(".processes__status")?.textContent === "Reiniciando…"));
    await waitFor(
      "the sentence",
      () => s.run(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent.includes("El proceso sigue ocupado. No se ha reiniciado."))),
      40000,
    );
    assert.equal((await runsOf(command)).length, 1);
    const { sessions } = await state();
    for (const t of sessions) if (t.busy) await invoke("close_session", { id: t.id });
  });
});
