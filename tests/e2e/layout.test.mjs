// Every screen of the page at two window sizes in the light and the dark theme, looked at as a
// person does (layout-check.mjs); a screenshot of each is kept for a person to look at.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { clickWhenReady, makeHome, startInFolder, waitFor } from "./support.mjs";
import { findLayoutFaults, saveScreenshot, SCREENS_DIR } from "./layout-check.mjs";

const SIZES = [
  [1600, 1000],
  [1000, 700],
];
const THEMES = [
  ["claro", "Claro"],
  ["oscuro", "Oscuro"],
];
const SETTINGS_PAGES = [null, "ai", "agent", "autonomy", "privacy", "font", "cursor", "look", "alerts", "gemini", "claude", "openai", "grok", "local"];

describe("every screen, laid out", { timeout: 1800000 }, () => {
  let home;
  let s;
  let web;

  const set = (patch) => s.run((p) => window.__TEVASK_PAGE__.setState(p), patch);
  const present = (css) => s.run((c) => !!document.querySelector(c), css);
  const press = (name, within = "") =>
    clickWhenReady(s, `${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`, `«${name}»`, 20000);
  // Waits until nothing moves: the dialogs fade and slide in.
  const still = () =>
    waitFor("the animations to end", () => s.run(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)));

  before(async () => {
    home = makeHome();
    ({ s, dir: web } = await startInFolder(home, "mi web"));
    writeFileSync(join(web, "package.json"), JSON.stringify({ name: "web", scripts: { dev: "vite", build: "vite build", test: "vitest" } }));
    writeFileSync(join(web, "README.md"), "# Web\n");
    execFileSync("git", ["init", "-q", web]);
    // An activity card in the dock, and a run the history and the search can show.
    const folder = await s.run(() => window.__TEVASK_PAGE__.getState().folder);
    await s.runAsync((f) => window.__TEVASK__.invoke("start_action", { folder: f, action: { type: "listScripts" } }), folder);
    await waitFor("the card", () => present("section.dock .card"), 30000);
  });

  after(async () => {
    await s?.quit();
    home?.remove();
  });

  // Each screen: how it opens, and how it is put away again.
  const screens = [
    ["ventana", async () => {}, async () => {}],
    ...SETTINGS_PAGES.map((page) => [
      `ajustes-${page ?? "inicio"}`,
      async () => {
        await set({ settingsOpen: true, settingsFocus: page });
        await waitFor("the settings", () => present('[role="dialog"][aria-label="Ajustes"]'));
      },
      () => set({ settingsOpen: false, settingsFocus: null }),
    ]),
    ["paleta", () => set({ paletteOpen: true }), () => set({ paletteOpen: false })],
    ["buscar", () => set({ searchOpen: true, searchSeed: "vite" }), () => set({ searchOpen: false })],
    ["historial", () => s.run(() => {
      const st = window.__TEVASK_PAGE__.getState();
      window.__TEVASK_PAGE__.setState({ workDialog: { kind: "history", folder: st.folder, terminal: null } });
    }), () => set({ workDialog: null })],
    ["procesos", () => set({ workDialog: { kind: "processes" } }), () => set({ workDialog: null })],
    ["mis-comandos", () => set({ commandsOpen: true }), () => set({ commandsOpen: false })],
    ["editor-de-comando", () => set({ commandEditor: { id: null } }), () => set({ commandEditor: null })],
    ["plantillas", async () => {
      await set({ commandEditor: { id: null } });
      await waitFor("«Plantillas útiles»", () =>
        s.run(() => {
          const b = [...document.querySelectorAll(".cmd-editor button")].find((x) => x.textContent.trim() === "Plantillas útiles");
          b?.click();
          return !!b;
        }),
      );
    }, () => set({ commandEditor: null })],
    ["editor-de-sesion", () => s.run(() => window.__TEVASK_PAGE__.setState({ folderEditor: window.__TEVASK_PAGE__.getState().folder })), () => set({ folderEditor: null })],
    ["borrar-sesion", () => s.run(() => window.__TEVASK_PAGE__.setState({ deleteAsk: window.__TEVASK_PAGE__.getState().folder })), () => set({ deleteAsk: null })],
  ];

  async function look(screen, size, theme, faults) {
    await still();
    const found = await s.run(findLayoutFaults);
    saveScreenshot(await s.command("GET", "/screenshot"), `${size}-${theme}`, screen);
    for (const f of found) faults.push(`${screen} (${size}, ${theme}): ${f}`);
  }

  const panelOpen = () => present('dialog[aria-label="Herramientas"][open]');
  async function openPanel() {
    await waitFor("the panel", () =>
      s.run(() => {
        if (document.querySelector('dialog[aria-label="Herramientas"][open]')) return true;
        [...document.querySelectorAll(".composer__modes button")].find((b) => b.textContent.trim() === "Herramientas")?.click();
        return false;
      }),
    30000);
    // «Todas»: a chip, or the select that stands for the chips in a narrow panel.
    await waitFor("«Todas»", () =>
      s.run(() => {
        const chip = [...document.querySelectorAll(".tools-cat")].find((b) => b.textContent.trim().startsWith("Todas") && b.checkVisibility());
        if (chip) chip.click();
        const select = document.querySelector(".tools-cats-select");
        if (!chip && select?.checkVisibility()) {
          select.value = "all";
          select.dispatchEvent(new Event("change", { bubbles: true }));
        }
        return !!document.querySelector("li.tools-row[data-tool]:not([hidden])");
      }),
    );
  }
  async function closePanel() {
    await waitFor("the panel closed", () =>
      s.run(() => {
        const panel = document.querySelector('dialog[aria-label="Herramientas"][open]');
        panel?.querySelector('[aria-label="Cerrar herramientas"]')?.click();
        return !panel;
      }),
    30000);
  }

  async function tools(size, theme, faults) {
    await openPanel();
    await look("herramientas", size, theme, faults);
    const ids = await s.run(() => [...document.querySelectorAll("li.tools-row[data-tool]")].map((li) => li.dataset.tool));
    assert.ok(ids.length > 20, "the panel lists its tools");
    for (const id of ids) {
      try {
        // Rows below the panel's fold are scrolled to first, as a person would.
        await waitFor(`the tool ${id}`, () =>
          s.run((t) => {
            const row = document.querySelector(`li.tools-row[data-tool="${t}"] .tools-row__main`);
            row?.scrollIntoView({ block: "center" });
            row?.click();
            return !!row;
          }, id),
        );
        await waitFor(`the tool ${id}`, () => present(".tools-head h2"), 30000);
        await look(`herramienta-${id}`, size, theme, faults);
      } catch (e) {
        faults.push(`herramienta-${id} (${size}, ${theme}): no se pudo mirar: ${e.message}`);
      }
      // Back to the whole list, as a person would start again.
      await closePanel();
      await openPanel();
    }
    await closePanel();
  }

  for (const [width, height] of SIZES) {
    for (const [theme, choice] of THEMES) {
      test(`at ${width}×${height}, ${theme}: no text over text, nothing cut or out of reach (screenshots in ${SCREENS_DIR})`, async () => {
        await s.command("POST", "/window/rect", { width, height });
        await waitFor("the window's size", () => s.run((w, h) => innerWidth === w && innerHeight === h, width, height).catch(() => false), 30000).catch(() => {});
        await set({ settingsOpen: true, settingsFocus: null });
        await press(choice, '//*[@role="radiogroup" and @aria-label="Tema"]');
        await set({ settingsOpen: false });
        const size = `${width}x${height}`;
        const faults = [];
        for (const [screen, open, close] of screens) {
          if (process.env.TEVASK_LAYOUT_SCREENS && !new RegExp(process.env.TEVASK_LAYOUT_SCREENS).test(screen)) continue;
          try {
            await open();
            await look(screen, size, theme, faults);
          } catch (e) {
            faults.push(`${screen} (${size}, ${theme}): no se pudo mirar: ${e.message}`);
          }
          await close();
        }
        if (!process.env.TEVASK_LAYOUT_SCREENS || /herramienta/.test(process.env.TEVASK_LAYOUT_SCREENS)) {
          try {
            await tools(size, theme, faults);
          } catch (e) {
            faults.push(`herramientas (${size}, ${theme}): no se pudo mirar: ${e.message}`);
          }
        }
        assert.deepEqual(faults, []);
      });
    }
  }
});
