// Saved commands in the real window with a real bash: a button made by hand with a value asked
// for before it runs, one that asks for confirmation, one proposed by a scripted AI on loopback,
// one taken from the templates, their order changed by drag and by keys and kept after a restart,
// and a run row saved as a button with the window's shortcuts working afterwards.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { claudeHome, clickWhenReady, fakeClaude, screenText, Session, waitFor } from "./support.mjs";

const ALT = "\uE00A";
const CONTROL = "\uE009";
const DOWN = "\uE015";
const ENTER = "\uE007";

const CLARIFY = { name: "pedir_aclaracion", input: { pregunta: "¿Qué necesitas?" } };

describe("saved commands in the window", { timeout: 300000 }, () => {
  let home;
  let s;
  let web;
  let ai;

  const screen = () => screenText(s);
  const invoke = (cmd, args) =>
    s.runAsync((c, a) => window.__TEVASK__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), cmd, args);
  const rows = () => s.run(() => [...document.querySelectorAll(".commands-aside [data-command] .srow__name")].map((n) => n.textContent));
  const dialog = (label) => s.run((l) => !!document.querySelector(`[role="dialog"][aria-label="${l}"]`), label);
  // A dialog is ready for the keyboard once it has placed the focus inside itself.
  const ready = (label) =>
    waitFor(`the dialog «${label}»`, () =>
      s.run((l) => !!document.activeElement?.closest(`[role="dialog"][aria-label="${l}"]`), label),
    15000);

  // A button found by what a person reads on it or hears for it, clicked with the pointer.
  const clickAt = (xpath, what) => clickWhenReady(s, xpath, what);
  const press = (name, within = "") => clickAt(`${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`, `«${name}»`);

  async function fill(css, text) {
    const el = await waitFor(css, () => s.find(css).catch(() => null), 15000);
    await s.command("POST", `/element/${el}/clear`, {});
    await s.command("POST", `/element/${el}/value`, { text });
    return el;
  }

  const row = (title) =>
    waitFor(`the row «${title}»`, () =>
      s.command("POST", "/element", {
        using: "xpath",
        value: `//aside[@aria-label="Mis comandos"]//li[.//bdi[normalize-space()="${title}"]]//button[contains(@class,"srow__main")]`,
      }).then((e) => Object.values(e)[0], () => null),
    15000);

  async function keys(...codes) {
    await s.command("POST", "/actions", {
      actions: [{ type: "key", id: "k", actions: [...codes.map((k) => ({ type: "keyDown", value: k })), ...codes.reverse().map((k) => ({ type: "keyUp", value: k }))] }],
    });
    await s.command("DELETE", "/actions");
  }

  async function newCommand(title, command) {
    await press("Agregar comando");
    await ready("Nuevo comando");
    await fill('input[aria-label="Nombre del comando"]', title);
    await fill(".cmd-editor textarea", command);
  }

  const saved = async (title) => (await invoke("get_app_state", {})).ok.commands.find((c) => c.title === title);

  const terminalShown = () => waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);

  before(async () => {
    ai = fakeClaude([CLARIFY]);
    home = claudeHome(await ai.listen());
    web = join(home.root, "web");
    mkdirSync(web, { recursive: true });
    const git = (...args) => execFileSync("git", args, { cwd: web });
    git("init", "-q", "-b", "main");
    writeFileSync(join(web, "notas.md"), "# Notas\n");
    s = await Session.start(home, [web]);
    await terminalShown();
    assert.ok((await invoke("save_provider_key", { provider: "claude", key: "sk-ant-e2e-0000000000" })).ok);
    await invoke("set_active_provider", { provider: "claude" });
    // The page learns the configured provider from a fresh snapshot.
    await s.command("POST", "/refresh", {});
    await terminalShown();
    await waitFor("the shell's prompt", async () => (await screen()).trim() !== "", 15000);
  });

  after(async () => {
    await s?.close();
    await ai?.close();
    home?.remove();
  });

  test("a button made by hand asks for its value and prints it exactly", async () => {
    await newCommand("Saludar", "echo {{nombre}}");
    await press("Guardar");
    await waitFor("the editor to close", async () => !(await dialog("Nuevo comando")));
    await s.click(await row("Saludar"));
    await ready("Saludar");
    await fill(".params__row input", "Ana O'Neil $(id)");
    assert.equal(await s.run(() => document.querySelector(".params__preview code").textContent), "echo 'Ana O'\\''Neil $(id)'");
    await press("Ejecutar");
    await waitFor("the value printed", async () => (await screen()).includes("Ana O'Neil $(id)"), 20000);
    assert.ok(!(await screen()).includes("uid="));
  });

  test("a button with confirmation waits before it runs", async () => {
    await newCommand("Confirmar", "echo confirmado-$((6*7))");
    await press("Pedir confirmación antes de ejecutarlo");
    await press("Guardar");
    await waitFor("the editor to close", async () => !(await dialog("Nuevo comando")));
    await s.click(await row("Confirmar"));
    const line = '[aria-label="Comando por confirmar"] code';
    await waitFor("the question", () => s.run((q) => document.querySelector(q)?.textContent === "echo confirmado-$((6*7))", line), 20000);
    assert.ok(!(await screen()).includes("confirmado-42"));
    await press("Ejecutar", '//*[@aria-label="Comando por confirmar"]');
    await waitFor("its output", async () => (await screen()).includes("confirmado-42"), 20000);
  });

  test("a command the AI marks destructive is saved with confirmation", async () => {
    ai.script([
      {
        name: "proponer_comando",
        input: { titulo: "Borrar build", comando: "rm -rf build", explicacion: "Borra la carpeta build.", peligroso: true },
      },
      CLARIFY,
    ]);
    await press("Agregar comando");
    await ready("Nuevo comando");
    const field = await fill('input[aria-label="Describe el comando que quieres"]', "borra la carpeta build");
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor("the proposal", () => s.run(() => document.querySelector(".cmd-editor textarea").value === "rm -rf build"), 20000);
    const shown = await s.run(() => ({
      title: document.querySelector('input[aria-label="Nombre del comando"]').value,
      note: document.querySelector(".note").textContent,
      confirm: [...document.querySelectorAll('[role="switch"]')].find((b) => b.textContent.includes("Pedir confirmación")).getAttribute("aria-checked"),
    }));
    assert.deepEqual(shown, { title: "Borrar build", note: "Borra la carpeta build. Irreversible · pedirá confirmación", confirm: "true" });
    await press("Guardar");
    await waitFor("the editor to close", async () => !(await dialog("Nuevo comando")));
    assert.equal((await saved("Borrar build"))?.confirm, true);
  });

  test("a template is picked, saved and run without writing the command", async () => {
    const temp = join(home.root, "temporal");
    mkdirSync(join(temp, "sub"), { recursive: true });
    writeFileSync(join(temp, "a"), "x");
    writeFileSync(join(temp, "sub", "b"), "x");
    await press("Agregar comando");
    await ready("Nuevo comando");
    await press("Plantillas útiles");
    const search = await fill('input[aria-label="Buscar plantilla"]', "temporales");
    await s.command("POST", `/element/${search}/value`, { text: ENTER });
    await waitFor("the form filled", () => s.run(() => document.querySelector('input[aria-label="Nombre del comando"]')?.value === "Borrar temporales"));
    await press("Guardar");
    await waitFor("the editor to close", async () => !(await dialog("Nuevo comando")));
    // The person's own shell names the temporary folder.
    await s.runAsync(async (dir) => {
      const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
      await window.__TEVASK__.invoke("term_write", { id: card.dataset.terminal, data: `export TMPDIR='${dir}'\r` });
    }, temp);
    await s.click(await row("Borrar temporales"));
    await press("Ejecutar", '//*[@aria-label="Comando por confirmar"]');
    await waitFor("the temporary folder emptied", () => readdirSync(temp).length === 0, 20000);
    assert.deepEqual(readdirSync(home.root).includes("temporal"), true);
  });

  test("a run row saved as a button leaves the shortcuts working", async () => {
    const { folder } = (await invoke("get_app_state", {})).ok;
    const terminal = await s.run(() => [...document.querySelectorAll(".term-card")].find((c) => !c.hidden).dataset.terminal);
    assert.ok((await invoke("start_action", { folder, action: { type: "gitStatus" }, target: { type: "session", id: terminal } })).ok);
    await waitFor(
      "the results",
      async () => {
        if (await s.run(() => !!document.querySelector(".git-result"))) return true;
        await s.run(() => [...document.querySelectorAll("button")].find((b) => /^Resultados/.test(b.textContent.trim()))?.click());
        return false;
      },
      30000,
    );
    await press("Preparar notas.md");
    await clickAt('//button[starts-with(@aria-label,"Más acciones de git ") and contains(@aria-label,"notas.md")]', "the run row's menu");
    await press("Guardar en «Mis comandos»");
    await waitFor("the editor with the command", () => s.run(() => /^git .* add -- 'notas\.md'$/.test(document.querySelector(".cmd-editor textarea")?.value ?? "")), 15000);
    await press("Guardar");
    await waitFor("the editor to close", async () => !(await dialog("Nuevo comando")));
    await keys(CONTROL, "k");
    await waitFor("the palette", () => dialog("Paleta rápida"), 15000);
    await keys(CONTROL, "k");
  });

  test("the order set by drag and by Alt+Arrow survives a restart", async () => {
    for (const title of ["uno", "dos", "tres"]) {
      assert.ok((await invoke("save_command", { command: { id: null, title, command: `echo ${title}`, icon: "play", folders: [], confirm: false } })).ok);
    }
    await s.command("POST", "/refresh", {});
    await terminalShown();
    const start = (await rows()).filter((t) => ["uno", "dos", "tres"].includes(t));
    assert.deepEqual(start, ["uno", "dos", "tres"]);
    const ours = async () => (await rows()).filter((t) => ["uno", "dos", "tres"].includes(t));

    await s.run(() => [...document.querySelectorAll(".commands-aside .srow__main")].find((b) => b.textContent === "uno").focus());
    await keys(ALT, DOWN);
    await waitFor("uno after dos", async () => (await ours()).join() === "dos,uno,tres");

    const target = await row("dos");
    await s.mouse([
      { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": await row("tres") }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "pointer", x: 0, y: -8, duration: 50 },
      { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": target }, x: 0, y: -10, duration: 100 },
      { type: "pointerUp", button: 0 },
    ]);
    await waitFor("tres first", async () => (await ours()).join() === "tres,dos,uno");

    await s.quit();
    s = await Session.start(home, [web]);
    await terminalShown();
    await waitFor("the order after the restart", async () => (await ours()).join() === "tres,dos,uno", 20000);
  });
});
