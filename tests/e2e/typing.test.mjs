// A person types and clicks at once: the click comes right after the last key, in one sequence of
// WebDriver actions, and every button that reads the field uses the value as typed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { makeHome, startInFolder, waitFor } from "./support.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

describe("a click right after the last key", { timeout: 180000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    ({ s } = await startInFolder(home, "web"));
  });

  after(async () => {
    await s?.quit();
    home?.remove();
  });

  const el = async (css) => Object.values(await waitFor(css, () => s.command("POST", "/element", { using: "css selector", value: css }).catch(() => null)))[0];

  // Types `text` into the focused field and, on the tick of its last key's release, moves to
  // `target` and clicks it: no wait between the keys and the click.
  async function typeThenClick(text, target) {
    const keys = [...text].flatMap((c) => [
      { type: "keyDown", value: c },
      { type: "keyUp", value: c },
    ]);
    const idle = keys.slice(0, -1).map(() => ({ type: "pause", duration: 0 }));
    await s.command("POST", "/actions", {
      actions: [
        { type: "key", id: "keys", actions: [...keys, { type: "pause" }, { type: "pause" }] },
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [...idle, { type: "pointerMove", origin: { [ELEMENT]: target }, x: 0, y: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
        },
      ],
    });
    await s.command("DELETE", "/actions");
  }

  test("a saved command's name typed up to the click on «Guardar» is saved whole", async () => {
    await s.run(() => window.__TEVASK_PAGE__.setState({ commandEditor: { id: null, draft: { title: "", command: "echo hola" } } }));
    const name = await el('input[aria-label="Nombre del comando"]');
    await s.click(name);
    const save = await el(".cmd-editor__save");
    await typeThenClick("Prueba1", save);
    const saved = await waitFor("the saved command", () => s.run(() => window.__TEVASK_PAGE__.getState().commands.find((c) => c.command === "echo hola")?.title ?? null), 20000);
    assert.equal(saved, "Prueba1");
  });

  test("a terminal's name typed up to a click elsewhere is kept whole", async () => {
    await s.click(await el(".term-card:not([hidden]) .term-card__name"));
    await waitFor("the name field", () => s.run(() => document.activeElement?.matches(".term-card__rename") ?? false));
    // The field comes with its name selected: typing replaces it.
    const elsewhere = await el(".composer-field");
    await typeThenClick("servidor", elsewhere);
    const named = await waitFor("the new name", () => s.run(() => Object.values(window.__TEVASK_PAGE__.getState().sessions)[0]?.name ?? null), 20000);
    assert.equal(named, "servidor");
  });
});
