// What a control shows of itself in the drawn window, as a person reads it before using it: a
// control that cannot be used looks so, a switch shows its knob in either theme, and a chosen
// tile's ring is drawn whole.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clickWhenReady, makeHome, startInFolder, waitFor } from "./support.mjs";

describe("controls as they are drawn", { timeout: 240000 }, () => {
  let home;
  let s;

  const set = (patch) => s.run((p) => window.__TEVASK_PAGE__.setState(p), patch);
  const still = () =>
    waitFor("the animations to end", () => s.run(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)));
  const theme = async (choice) => {
    await set({ settingsOpen: true, settingsFocus: null });
    await clickWhenReady(s, `//*[@role="radiogroup" and @aria-label="Tema"]//button[normalize-space()="${choice}"]`, `«${choice}»`);
    await set({ settingsOpen: false });
  };

  before(async () => {
    // No AI provider: the first start of a person who has not set one up.
    home = makeHome();
    home.env.TEVASK_TEST_KEYSTORE = "memory";
    ({ s } = await startInFolder(home, "web"));
  });

  after(async () => {
    await s?.quit();
    home?.remove();
  });

  test("without an AI the agent mode reads as unavailable beside the modes that work", async () => {
    const looks = await waitFor("the mode switch", () =>
      s.run(() => {
        const buttons = [...document.querySelectorAll(".composer__modes button")];
        const by = (t) => buttons.find((b) => b.textContent.trim() === t);
        const agent = by("Agente");
        const command = by("Comando");
        if (!agent || !command) return null;
        return { disabled: agent.disabled, agent: Number(getComputedStyle(agent).opacity), command: Number(getComputedStyle(command).opacity) };
      }),
    );
    assert.equal(looks.disabled, true);
    assert.ok(looks.agent < looks.command, `agent ${looks.agent}, command ${looks.command}`);
  });

  test("the saved-command editor's switches show their knob as the settings' do, in the dark theme", async () => {
    await theme("Oscuro");
    await set({ settingsOpen: true, settingsFocus: "agent" });
    const settingsKnob = await waitFor("a settings switch", () => s.run(() => (document.querySelector(".switch__knob") ? getComputedStyle(document.querySelector(".switch__knob")).backgroundColor : null)));
    await set({ settingsOpen: false, settingsFocus: null });
    await set({ commandEditor: { id: null } });
    const editorKnob = await waitFor("the editor's switch", () =>
      s.run(() => (document.querySelector(".cmd-editor .cmd-switch__thumb") ? getComputedStyle(document.querySelector(".cmd-editor .cmd-switch__thumb")).backgroundColor : null)),
    );
    await set({ commandEditor: null });
    assert.equal(editorKnob, settingsKnob);
  });

  test("the chosen session theme's ring is drawn inside its group, not cut by it", async () => {
    await set({ settingsOpen: true, settingsFocus: "look" });
    await waitFor("the theme grid", () => s.run(() => !!document.querySelector('.settings__group .tg-item[aria-checked="true"] .tg-swatch')));
    await still();
    const cut = await s.run(() => {
      const swatch = document.querySelector('.settings__group .tg-item[aria-checked="true"] .tg-swatch');
      const group = swatch.closest(".settings__group").getBoundingClientRect();
      // The ring: a 2 px gap and a 2 px line around the tile.
      const r = swatch.getBoundingClientRect();
      const ring = { left: r.left - 4, top: r.top - 4, right: r.right + 4, bottom: r.bottom + 4 };
      return ["left", "top"].filter((side) => ring[side] < group[side]).concat(["right", "bottom"].filter((side) => ring[side] > group[side]));
    });
    await set({ settingsOpen: false, settingsFocus: null });
    assert.deepEqual(cut, []);
  });
});
