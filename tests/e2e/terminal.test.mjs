// A folder's terminal in the real window with a real bash: the screen, the path bar's picker,
// output that holds markup, commands typed in the composer, and the terminals after a restart.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, screenText, Session, waitFor } from "./support.mjs";

const ENTER = "\uE007";

// Types into the focused terminal's shell through the page's own bridge, as the composer's
// reply path does.
function typeInShell(s, text) {
  return s.runAsync(async (data) => {
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    const id = card?.dataset.terminal;
    await window.__TEVASK__.invoke("term_write", { id, data });
    return id;
  }, text);
}

describe("a folder's terminal", { timeout: 180000 }, () => {
  let home;
  let s;
  let web;

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    web = join(home.root, "web");
    mkdirSync(join(web, "docs"), { recursive: true });
    s = await Session.start(home, [web]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("shows a live bash and the composer beside it", async () => {
    await typeInShell(s, "echo tevask-$((40+2))\r");
    await waitFor("the echo on screen", async () => (await screenText(s)).includes("tevask-42"), 15000);
    // The echo is in the widget's buffer before the page hears of the prompt that follows it.
    const view = await waitFor("the composer for the terminal's prompt", () =>
      s.run(() => {
        const field = document.querySelector(".composer-field");
        const view = {
          field: field?.getAttribute("aria-label"),
          placeholder: field?.getAttribute("placeholder"),
          card: document.querySelector(".term-card")?.getAttribute("aria-label"),
        };
        return view.placeholder === "Escribe un comando" ? view : null;
      }),
    );
    assert.equal(view.card, "Terminal 1");
    assert.equal(view.field, "Comando");
  });

  test("output with markup stays text", async () => {
    await typeInShell(s, "printf '%s\\n' '<img src=x onerror=\"document.title=1\">'\r");
    await waitFor("the markup as text", async () => (await screenText(s)).includes("<img src=x onerror="), 15000);
    const images = await s.run(() => document.querySelectorAll(".term-card img").length);
    assert.equal(images, 0);
    assert.notEqual(await s.run(() => document.title), "1");
  });

  test("the picker moves the terminal to another folder", async () => {
    await waitFor("the path bar", () => s.run(() => !!document.querySelector(".pathbar__trigger")), 15000);
    await s.click(await s.find(".pathbar__trigger"));
    const input = await waitFor("the picker", () => s.find('.picker input[role="combobox"]').catch(() => null));
    await s.command("POST", `/element/${input}/value`, { text: `${web}/docs/` });
    await waitFor("the typed folder", () => s.run(() => document.querySelector(".picker")?.textContent.includes("docs")));
    await s.command("POST", `/element/${input}/value`, { text: ENTER });
    await waitFor("Abrir aquí enabled", () =>
      s.run(() => [...document.querySelectorAll(".picker button")].some((b) => b.textContent === "Abrir aquí" && !b.disabled)),
    );
    await s.run(() => [...document.querySelectorAll(".picker button")].find((b) => b.textContent === "Abrir aquí").click());
    await waitFor("the new folder in the path bar", () => s.run(() => document.querySelector(".pathbar__trigger")?.textContent === "docs"), 15000);
    await typeInShell(s, "pwd\r");
    await waitFor("pwd in docs", async () => (await screenText(s)).includes(`${web}/docs`), 15000);
  });

  // Types a line into the composer's field and presses Enter, as a person does.
  async function typeInComposer(text) {
    const field = await s.find(".composer-field");
    await s.click(field);
    await s.command("POST", `/element/${field}/value`, { text });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
  }
  const card = () =>
    s.run(() => {
      const c = [...document.querySelectorAll(".term-card")].find((x) => !x.hidden);
      return {
        running: c?.querySelector(".term-card__running code")?.textContent ?? null,
        failed: c?.querySelector(".term-card__failed")?.textContent.trim() ?? null,
        typing: c?.dataset.typing === "true",
      };
    });
  const composer = () =>
    s.run(() => {
      const f = document.querySelector(".composer-field");
      return { placeholder: f?.getAttribute("placeholder"), secret: !!f?.classList.contains("is-secret"), value: f?.value, focused: document.activeElement === f };
    });
  // The core's record of the newest run of a command in this folder.
  const lastRun = (command) =>
    s.runAsync(async (command) => {
      const { folder } = await window.__TEVASK__.invoke("get_app_state", {});
      const records = await window.__TEVASK__.invoke("folder_activities", { folder });
      const runs = records.flatMap((a) => (a.runs ?? []).map((r) => ({ ...r, status: a.status })));
      return runs.filter((r) => r.command === command).pop() ?? null;
    }, command);

  test("`echo hola` typed in the composer runs in the terminal and is recorded as a succeeded run", async () => {
    await typeInComposer("echo hola");
    await waitFor("hola on screen", async () => (await screenText(s)).includes("hola"), 15000);
    const run = await waitFor("the finished run", async () => {
      const r = await lastRun("echo hola");
      return r && !r.running ? r : null;
    }, 15000);
    assert.equal(run.exitCode, 0);
    assert.match(run.output, /hola/);
    assert.equal((await composer()).value, "", "the field is emptied once the command is sent");
    assert.equal((await card()).failed, null);
  });

  test("`false` shows «Código 1» on its card", async () => {
    await typeInComposer("false");
    await waitFor("the failure on the card", async () => (await card()).failed === "Código 1", 15000);
    // The next command that succeeds clears it.
    await typeInComposer("true");
    await waitFor("the failure gone", async () => (await card()).failed === null, 15000);
  });

  test("a `read -s` prompt turns the composer into «Contraseña» and the secret stays out of the page's state", async () => {
    const secret = "s3cr3t-Tevask";
    await typeInComposer("read -s -p 'Contraseña: ' clave; echo \"leídos ${#clave}\"");
    // A program plainly waiting for input is answered first: the composer offers the reply itself.
    await waitFor("the secret field", async () => {
      const c = await composer();
      return c.placeholder === "Contraseña" && c.secret;
    }, 15000);
    await typeInComposer(secret);
    await waitFor("the shell read it", async () => (await screenText(s)).includes(`leídos ${secret.length}`), 15000);
    assert.ok(!(await screenText(s)).includes(secret), "the screen never echoes it");
    const kept = await s.runAsync(async () => ({
      storage: JSON.stringify({ ...localStorage }),
      state: JSON.stringify(await window.__TEVASK__.invoke("get_app_state", {})),
      page: document.body.outerHTML,
    }));
    for (const [where, text] of Object.entries(kept)) assert.ok(!text.includes(secret), `the secret is not in the ${where}`);
    // Nor in the composer's history: Arrow Up brings back the last command, not the answer.
    await waitFor("the composer for commands", async () => (await composer()).placeholder === "Escribe un comando", 15000);
    const field = await s.find(".composer-field");
    await s.click(field);
    await s.command("POST", `/element/${field}/value`, { text: "\uE013" });
    const recalled = (await composer()).value;
    assert.ok(recalled.startsWith("read -s"), recalled);
    await s.run(() => {
      const f = document.querySelector(".composer-field");
      f.value = "";
      f.dispatchEvent(new Event("input", { bubbles: true }));
    });
  });

  test("`top` takes keys in the screen and the composer gets the focus back after it", async () => {
    await typeInComposer("top");
    await waitFor("top on screen, typing into it", async () => (await card()).typing && (await screenText(s)).includes("load average"), 20000);
    const inScreen = await waitFor("the screen's focus", () =>
      s.run(() => !!document.activeElement?.closest(".term-card") && document.activeElement.tagName === "TEXTAREA"),
    15000);
    assert.ok(inScreen);
    // "q" goes to top, not to the composer.
    await s.command("POST", "/actions", {
      actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "q" }, { type: "keyUp", value: "q" }] }],
    });
    await s.command("DELETE", "/actions");
    await waitFor("top ended and the composer focused", async () => !(await card()).typing && (await composer()).focused, 15000);
    assert.equal((await composer()).value, "");
  });

  // "cancelled", not "succeeded": the Ctrl+C ended it, not the sleep's own end.
  test("«Detener» stops `sleep 30`", async () => {
    await typeInComposer("sleep 30");
    await waitFor("the running command on the card", async () => (await card()).running === "sleep 30", 15000);
    const stop = await s.find(".term-card:not([hidden]) .term-card__running button[title='Detener (Ctrl+C)']");
    await s.click(stop);
    await waitFor("the run stopped", async () => (await card()).running === null, 15000);
    const run = await lastRun("sleep 30");
    assert.equal(run.running, false);
    assert.equal(run.status, "cancelled");
  });
});

describe("a folder's terminals after a restart", { timeout: 180000 }, () => {
  // Every card with its screen; a hidden card's screen is drawn only once it is shown.
  const cards = (s) =>
    s.run(() =>
      [...document.querySelectorAll(".term-card")].map((c) => ({
        id: c.dataset.terminal,
        label: c.getAttribute("aria-label"),
        shown: !c.hidden,
        rows: window.__TEVASK_SCREEN__?.rows(c)?.map((r) => r.trimEnd()) ?? [],
      })),
    );
  const shortcut = (s, key) =>
    s.run((key) => window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true })), key);
  // The output line a terminal printed: "pantalla-<its number>", alone on its row (the command
  // line that printed it reads "echo pantalla-$((n))").
  const mine = (card) => `pantalla-${card.label.replace(/\D/g, "")}`;
  // Shows each terminal in turn (Ctrl+Tab) and gives its rows once they hold its output line.
  async function screens(s) {
    const seen = new Map();
    for (let turn = 0; turn < 2; turn++) {
      const card = await waitFor("a shown terminal with its output", async () => {
        const shown = (await cards(s)).find((c) => c.shown && !seen.has(c.id));
        return shown && shown.rows.includes(mine(shown)) ? shown : null;
      }, 20000);
      seen.set(card.id, card);
      await shortcut(s, "Tab");
    }
    return [...seen.values()];
  }

  test("two terminals come back with their own screens, nothing of them overwritten", async () => {
    const home = makeHome();
    home.env.SHELL = "/bin/bash";
    const web = join(home.root, "web");
    mkdirSync(web);
    let s = await Session.start(home, [web]);
    let before;
    try {
      await waitFor("the first terminal", async () => (await cards(s)).some((c) => c.shown && c.rows.some((r) => r.trim())), 30000);
      await shortcut(s, "t");
      await waitFor("two terminals", async () => (await cards(s)).length === 2, 15000);
      before = await cards(s);
      for (const card of before)
        await s.runAsync((id, data) => window.__TEVASK__.invoke("term_write", { id, data }), card.id, `echo pantalla-$((${mine(card).slice(9)}))\r`);
      await screens(s);
    } finally {
      await s.quit();
    }
    s = await Session.start(home, [web]);
    try {
      await waitFor("two terminals again", async () => (await cards(s)).length === 2, 30000);
      assert.deepEqual((await cards(s)).map((c) => c.label).sort(), before.map((c) => c.label).sort());
      for (const card of await screens(s)) {
        // The old screen, then the line that says the shell is new, in that order.
        const output = card.rows.indexOf(mine(card));
        const banner = card.rows.findIndex((r) => r.startsWith("── Tevask se cerró · terminal nueva en "));
        assert.ok(banner > output, `${card.label}: the banner follows the old screen: ${JSON.stringify(card.rows)}`);
        for (const other of before.map(mine).filter((t) => t !== mine(card)))
          assert.ok(!card.rows.includes(other), `${card.label} shows only its own output`);
      }
    } finally {
      await s.close();
      home.remove();
    }
  });
});
