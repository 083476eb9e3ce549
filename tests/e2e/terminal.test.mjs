// A folder's terminal in the real window with a real bash: the screen, the path bar's picker,
// and output that holds markup. Runs typed in the composer need the core to start and record
// them (`start_action`); those cases wait for that and say so.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, waitFor } from "./support.mjs";

const ENTER = "\uE007";

function screenText(s) {
  return s.run(() => {
    const card = [...document.querySelectorAll(".term-card")].find((c) => !c.hidden);
    return card?.querySelector(".xterm-rows")?.textContent ?? "";
  });
}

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
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-rows")), 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("shows a live bash and the composer beside it", async () => {
    await typeInShell(s, "echo tevask-$((40+2))\r");
    await waitFor("the echo on screen", async () => (await screenText(s)).includes("tevask-42"), 15000);
    const view = await s.run(() => ({
      field: document.querySelector(".composer-field")?.getAttribute("aria-label"),
      placeholder: document.querySelector(".composer-field")?.getAttribute("placeholder"),
      card: document.querySelector(".term-card")?.getAttribute("aria-label"),
    }));
    assert.equal(view.card, "Terminal 1");
    assert.equal(view.field, "Comando");
    assert.equal(view.placeholder, "Escribe un comando");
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

  const waitsForRuns = "the core does not start typed commands as recorded runs yet (start_action)";
  test("`echo hola` typed in the composer shows in the terminal and its row reads «Correcto»", { skip: waitsForRuns }, () => {});
  test("`false` shows «Código 1» on its card", { skip: waitsForRuns }, () => {});
  test("a `read -s` prompt turns the composer into «Contraseña» and the secret stays out of the page's state", { skip: waitsForRuns }, () => {});
  test("`top` takes keys in the screen and the composer gets the focus back after it", { skip: waitsForRuns }, () => {});
  test("«Detener» stops `sleep 30`", { skip: waitsForRuns }, () => {});
});

describe("a folder's terminals after a restart", { timeout: 180000 }, () => {
  // Every card with its screen; a hidden card's screen is drawn only once it is shown.
  const cards = (s) =>
    s.run(() =>
      [...document.querySelectorAll(".term-card")].map((c) => ({
        id: c.dataset.terminal,
        label: c.getAttribute("aria-label"),
        shown: !c.hidden,
        rows: [...(c.querySelector(".xterm-rows")?.children ?? [])].map((r) => r.textContent.trimEnd()),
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
