// A session's terminal card and an activity card in the real window, where WebKitGTK fires no
// blur for a focused field that goes away: a rename abandoned with Escape does not swallow the
// next one, and the "Más" menu works from the keyboard alone.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, waitFor } from "./support.mjs";

const KEY = { enter: "\uE007", escape: "\uE00C", down: "\uE015" };

// Keys typed into whatever has the focus, as a person types them.
async function press(s, ...keys) {
  const actions = keys.flatMap((k) => [
    { type: "keyDown", value: k },
    { type: "keyUp", value: k },
  ]);
  await s.command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions }] });
  await s.command("DELETE", "/actions");
}

const focused = (s) =>
  s.run(() => {
    const el = document.activeElement;
    return el ? { role: el.getAttribute("role"), label: el.getAttribute("aria-label"), text: el.textContent.trim(), menu: el.closest('[role="menu"]')?.getAttribute("aria-label") ?? null } : null;
  });

describe("cards in the window", { timeout: 240000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    const web = join(home.root, "web");
    mkdirSync(web);
    s = await Session.start(home, [web]);
    await waitFor("the terminal card", () => s.run(() => !!document.querySelector(".term-card .term-card__name")), 30000);
    // Start-up ends with the session's saved terminals restored; the card settles then.
    await waitFor("the session restored", () => s.run(() => Object.keys(window.__TEVASK_PAGE__.getState().sleeping).length > 0), 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("a terminal rename abandoned with Escape leaves the next rename to be sent", async () => {
    const rename = async (name, last) => {
      await s.click(await s.find(".term-card:not([hidden]) .term-card__name"));
      const input = await waitFor("the name field", () => s.run(() => document.activeElement?.matches(".term-card__rename") ?? false));
      assert.ok(input);
      await s.command("POST", `/element/${await s.find(".term-card__rename")}/value`, { text: name });
      await press(s, last);
      await waitFor("the field to go", () => s.run(() => !document.querySelector(".term-card__rename")));
    };
    await rename("descartado", KEY.escape);
    assert.ok(await waitFor("the name button's focus", () => s.run(() => document.activeElement?.matches(".term-card__name") ?? false)));
    await rename("servidor", KEY.enter);
    const shown = await waitFor("the new name", () =>
      s.run(() => {
        const t = Object.values(window.__TEVASK_PAGE__.getState().sessions)[0];
        return t?.name === "servidor" ? document.querySelector(".term-card:not([hidden]) .term-card__name").textContent.trim() : null;
      }),
    );
    assert.equal(shown, "servidor");
  });

  test("an activity title renamed after an abandoned rename is sent", async () => {
    const folder = await s.run(() => window.__TEVASK_PAGE__.getState().folder);
    await s.runAsync((f) => window.__TEVASK__.invoke("start_action", { folder: f, action: { type: "listScripts" } }), folder);
    const button = await waitFor("the card's rename button", () => s.run(() => document.querySelector("section.dock .card__tool")?.getAttribute("aria-label") ?? null), 15000);
    const rename = async (title, last) => {
      await s.click(await s.find("section.dock .card__tool"));
      await waitFor("the title field", () => s.run(() => document.activeElement?.matches(".card__rename") ?? false));
      // The title comes selected: typing replaces it (WebDriver's clear would leave the field).
      await s.command("POST", `/element/${await s.find(".card__rename")}/value`, { text: title });
      await press(s, last);
      await waitFor("the field to go", () => s.run(() => !document.querySelector(".card__rename")));
    };
    assert.ok(button);
    await rename("descartado", KEY.escape);
    await rename("Mis scripts", KEY.enter);
    const title = await waitFor("the new title", () =>
      s.run(() => {
        const a = Object.values(window.__TEVASK_PAGE__.getState().activities).find((x) => x.action?.type === "listScripts");
        return a?.customTitle ?? null;
      }),
    );
    assert.equal(title, "Mis scripts");
  });

  test("the terminal's «Más» menu opens on its first item, moves with the arrows and Escape returns", async () => {
    const more = await s.find('.term-card:not([hidden]) [aria-label^="Más acciones de"]');
    const label = await s.run(() => document.querySelector('.term-card:not([hidden]) [aria-label^="Más acciones de"]').getAttribute("aria-label"));
    await s.command("POST", `/element/${more}/value`, { text: KEY.enter });
    const first = await waitFor("the first item focused", async () => {
      const f = await focused(s);
      return f?.role === "menuitem" ? f : null;
    });
    assert.deepEqual(first, { role: "menuitem", label: null, text: "Cambiar nombre", menu: label });
    await press(s, KEY.down);
    assert.equal((await focused(s)).text, "Historial");
    await press(s, KEY.escape);
    await waitFor("the menu to close", () => s.run(() => !document.querySelector('[role="menu"]')));
    assert.equal((await focused(s)).label, label);
  });
});
