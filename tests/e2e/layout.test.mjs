// Every screen of the page at two window sizes in the light and the dark theme, looked at as a
// person does (layout-check.mjs); a screenshot of each is kept for a person to look at.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { claudeHome, clickWhenReady, fakeClaude, startInFolder, waitFor } from "./support.mjs";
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

const ENTER = "\uE007";

describe("every screen, laid out", { timeout: 2400000 }, () => {
  let home;
  let s;
  let web;
  let fake;

  const set = (patch) => s.run((p) => window.__TEVASK_PAGE__.setState(p), patch);
  const present = (css) => s.run((c) => !!document.querySelector(c), css);
  const press = (name, within = "") =>
    clickWhenReady(s, `${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`, `«${name}»`, 20000);
  // Waits until nothing moves: the dialogs fade and slide in.
  const still = () =>
    waitFor("the animations to end", () => s.run(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)));

  before(async () => {
    fake = fakeClaude();
    home = claudeHome(await fake.listen());
    ({ s, dir: web } = await startInFolder(home, "mi web"));
    await s.runAsync(async () => {
      await window.__TEVASK__.invoke("save_provider_key", { provider: "claude", key: "sk-ant-e2e-0000000000" });
      await window.__TEVASK__.invoke("set_active_provider", { provider: "claude" });
      await window.__TEVASK__.invoke("set_ai_autonomy", { autonomy: "ask" });
    });
    // The page learns the configured provider from a fresh snapshot.
    await s.command("POST", "/refresh", {});
    await waitFor("the terminal screen again", () => present(".term-card .xterm-screen"), 30000);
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
    await fake?.close();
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
    // The editor's code is fetched the first time it opens: until it is drawn, nothing animates
    // yet, and the screen would be taken while the sheet only begins to fade in.
    ["editor-de-comando", async () => {
      await set({ commandEditor: { id: null } });
      await waitFor("the command editor", () => present(".cmd-editor"));
    }, () => set({ commandEditor: null })],
    ["plantillas", async () => {
      await set({ commandEditor: { id: null } });
      // Until the tab is chosen: the editor put away a screen before can still stand in the
      // page for a frame, and a click on it chooses nothing.
      await waitFor("«Plantillas útiles»", () =>
        s.run(() => {
          const tabs = [...document.querySelectorAll(".cmd-editor button")].filter((x) => x.textContent.trim() === "Plantillas útiles");
          if (tabs.some((b) => b.getAttribute("aria-checked") === "true")) return true;
          for (const b of tabs) b.click();
          return false;
        }),
      );
    }, () => set({ commandEditor: null })],
    ["editor-de-sesion", () => s.run(() => window.__TEVASK_PAGE__.setState({ folderEditor: window.__TEVASK_PAGE__.getState().folder })), () => set({ folderEditor: null })],
    ["borrar-sesion", () => s.run(() => window.__TEVASK_PAGE__.setState({ deleteAsk: window.__TEVASK_PAGE__.getState().folder })), () => set({ deleteAsk: null })],
  ];

  async function look(screen, size, theme, faults) {
    await still();
    // The snapshot is of the last frame drawn, which on a loaded machine can still be one from
    // before the animations ended: two more frames, and the screen is the one checked.
    await s.runAsync(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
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

  const clickButton = (label, within = "") =>
    s.run(
      (l, w) => {
        const b = [...document.querySelectorAll(`${w} button`)].find((x) => !x.closest("[inert]") && (x.textContent.trim() === l || x.getAttribute("aria-label") === l));
        if (!b || b.disabled) return false;
        b.click();
        return true;
      },
      label,
      within,
    );
  const stripShows = (css, text = "") =>
    s.run((c, t) => !!document.querySelector(c) && (document.querySelector(".strip")?.textContent ?? "").includes(t), css, text);
  // Each case ends its activity, so none of them takes the next one's replies.
  const quiet = async () => {
    let open = [];
    await waitFor(
      "the earlier activities to end",
      async () => {
        const { activities } = await s.runAsync(() => window.__TEVASK__.invoke("get_app_state", {}));
        open = activities.filter((a) => !["succeeded", "failed", "cancelled", "declined", "outOfCatalog", "unknown"].includes(a.status));
        return open.length === 0;
      },
      30000,
    ).catch((e) => {
      throw new Error(`${e.message}: ${open.map((a) => `${a.title} (${a.status})`).join(", ")}`);
    });
  };
  // Ends whatever activity is still open, as its own buttons would.
  const end = () =>
    s.runAsync(async () => {
      const { activities } = await window.__TEVASK__.invoke("get_app_state", {});
      for (const a of activities.filter((x) => ["interpreting", "running", "awaitingConfirmation", "needsClarification"].includes(x.status))) {
        await window.__TEVASK__.invoke("cancel_activity", { id: a.id }).catch(() => {});
        await window.__TEVASK__.invoke("decline_activity", { id: a.id }).catch(() => {});
      }
    });
  async function ask(request, replies) {
    await end();
    await quiet();
    fake.script(replies);
    await waitFor("agent mode", () => clickButton("Agente", ".composer__modes"));
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/clear`, {});
    await s.command("POST", `/element/${field}/value`, { text: request });
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
  }
  const propose = (comando) => ({ name: "proponer_comando", input: { titulo: "Probar", comando, explicacion: "Lo pide la prueba.", delicado: false } });
  const done = { name: "tarea_terminada", input: { resumen: "Hecho, y el resumen ocupa bastante para ver cómo se corta una línea larga.", evidencia: "Visto.", completa: true } };
  const seen = () => waitFor("the strip put away", () => clickButton("Cerrar", ".strip").then(() => s.run(() => !document.querySelector(".strip"))), 20000);

  // The dock's card in each state it can be in: the core's own card of the scripts, shown as the
  // record of each state the page can be sent, and back as it was.
  async function cards(size, theme, faults) {
    // The newest, when earlier rounds left more: the one a person would have in view.
    const id = await s.run(() =>
      Object.values(window.__TEVASK_PAGE__.getState().activities)
        .filter((a) => a.action?.type === "listScripts")
        .sort((a, b) => b.createdAt - a.createdAt)[0]?.id,
    );
    if (!id) return faults.push(`tarjetas (${size}, ${theme}): no hay tarjeta`);
    const states = [
      ["tarjeta-en-curso", { status: "running", result: null, finishedAt: null }],
      ["tarjeta-fallida", { status: "failed", result: null, error: { kind: "actionFailed", message: "No se pudo leer package.json: el archivo no es JSON válido (línea 3, columna 14).", status: null, provider: null, detail: null } }],
      ["tarjeta-cancelada", { status: "cancelled", result: null, message: null }],
      ["tarjeta-sin-resultado", { status: "unknown", result: null, message: "No se pudo leer el resultado: esta shell no informa de sus comandos. Abre la terminal para ver la salida." }],
    ];
    await s.run(() => {
      const st = window.__TEVASK_PAGE__.getState();
      window.__TEVASK_PAGE__.setState({ aiOpen: { ...st.aiOpen, [st.folder]: true } });
    });
    for (const [screen, patch] of states) {
      try {
        await s.run((i, p) => {
          const st = window.__TEVASK_PAGE__.getState();
          window.__TEVASK_PAGE__.setState({ activities: { ...st.activities, [i]: { ...st.activities[i], ...p } } });
        }, id, patch);
        await waitFor("the card", () => present(`#card-${id}`), 20000);
        await s.run((i) => document.getElementById(`card-${i}`)?.scrollIntoView({ block: "nearest" }), id);
        await look(screen, size, theme, faults);
      } catch (e) {
        faults.push(`${screen} (${size}, ${theme}): no se pudo mirar: ${e.message}`);
      }
    }
    const back = await s.runAsync((i) => window.__TEVASK__.invoke("get_activity", { id: i }), id);
    await s.run((i, a) => {
      const st = window.__TEVASK_PAGE__.getState();
      window.__TEVASK_PAGE__.setState({ activities: { ...st.activities, [i]: { ...st.activities[i], ...a } } });
    }, id, back);
    // A script of the card waits for its confirmation in the strip.
    try {
      await waitFor("«Ejecutar…»", () => clickButton("Ejecutar…", `#card-${id}`), 20000);
      await waitFor("the script's confirmation", () => present('[aria-label="Comando por confirmar"]'), 20000);
      await look("tarjeta-por-confirmar", size, theme, faults);
    } catch (e) {
      faults.push(`tarjeta-por-confirmar (${size}, ${theme}): no se pudo mirar: ${e.message}`);
    }
    await waitFor("Descartar", () => clickButton("Descartar", ".strip"), 20000).catch(() => {});
  }

  // The AI's activity in each state it shows in the composer's strip, and the agent's panel.
  async function agent(size, theme, faults) {
    const at = async (screen, reach) => {
      try {
        await reach();
        await look(screen, size, theme, faults);
      } catch (e) {
        faults.push(`${screen} (${size}, ${theme}): no se pudo mirar: ${e.message}`);
      }
    };
    let release;
    const held = new Promise((r) => (release = r));
    await at("ia-pensando", async () => {
      await ask("¿qué hay en esta carpeta y cuánto ocupa cada cosa?", [{ name: "responder", input: { respuesta: "Hay un proyecto web con sus scripts, un README y poco más: todo ocupa menos de un mega." }, until: held }]);
      await waitFor("the thinking strip", () => stripShows(".strip--thinking"), 20000);
    });
    release();
    await at("ia-respuesta", () => waitFor("the answer", () => stripShows(".strip--done", "proyecto web"), 20000));
    await seen().catch(() => {});
    await at("ia-por-confirmar", async () => {
      await ask("espera a que escriba", [propose("cat"), done]);
      await waitFor("the proposal", () => present('[aria-label="Comando por confirmar"]'), 20000);
    });
    await at("ia-en-curso", async () => {
      await waitFor("Ejecutar", () => clickButton("Ejecutar", ".strip"), 20000);
      await waitFor("the running strip", () => stripShows(".strip--running", "cat"), 20000);
    });
    // Stopped: a cancelled activity leaves the strip; its card is looked at below.
    await waitFor("Detener", () => clickButton("Detener", ".strip"), 20000).catch(() => {});
    await quiet().catch(() => {});
    let succeeded = null;
    await at("ia-hecha", async () => {
      await ask("di hola", [propose("echo hola-desde-la-ia"), done]);
      await waitFor("Ejecutar", () => clickButton("Ejecutar", ".strip"), 20000);
      await waitFor("the outcome", () => stripShows(".strip--done", "Hecho"), 30000);
      succeeded = await s.run(() => Object.values(window.__TEVASK_PAGE__.getState().activities).findLast((a) => a.status === "succeeded" && a.origin?.kind === "ai")?.id);
    });
    // A shell that reports nothing leaves the outcome unknown; this one reports, so the page is
    // shown the record such a shell leaves.
    if (succeeded)
      await at("ia-sin-resultado", async () => {
        await s.run((id) => {
          const st = window.__TEVASK_PAGE__.getState();
          const a = st.activities[id];
          window.__TEVASK_PAGE__.setState({ activities: { ...st.activities, [id]: { ...a, status: "unknown", message: "No se pudo leer el resultado: esta shell no informa de sus comandos. Abre la terminal para ver la salida." } } });
        }, succeeded);
        await waitFor("the unknown outcome", () => stripShows(".strip--done", "no informa de sus comandos"), 20000);
      });
    await seen().catch(() => {});
    await at("ia-fallida", async () => {
      await ask("¿qué hora es?", [{ status: 401, body: { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } } }]);
      await waitFor("the failure", () => present(".strip--err"), 20000);
    });
    await seen().catch(() => {});
    await at("ia-pregunta", async () => {
      await ask("limpia la carpeta", [{ name: "pedir_aclaracion", input: { pregunta: "¿Qué carpeta limpio: la de build, la de dist o las dos? Dime también si borro la caché." } }]);
      await waitFor("the question", () => stripShows(".strip--question", "¿Qué carpeta"), 20000);
    });
    await waitFor("Dejarlo", () => clickButton("Dejarlo", ".strip"), 20000).catch(() => {});
    await at("panel-del-agente", async () => {
      await ask("prepara el proyecto", [
        { name: "planificar", input: { pasos: ["Mirar los archivos del proyecto", "Crear una nota con lo que falta", "Comprobarlo"], actual: 2 } },
        { name: "crear_archivo", input: { ruta: "notas/pendiente.txt", contenido: "hola desde la IA\n" } },
        done,
      ]);
      await waitFor("the approval", () => present('[aria-label="Autorizar operación"]'), 20000);
    });
    await waitFor("Denegar", () => clickButton("Denegar"), 20000).catch(() => {});
    await quiet().catch(() => {});
    await seen().catch(() => {});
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
        if (!process.env.TEVASK_LAYOUT_SCREENS || /ia-|agente|tarjeta/.test(process.env.TEVASK_LAYOUT_SCREENS)) {
          try {
            await cards(size, theme, faults);
            await agent(size, theme, faults);
          } catch (e) {
            faults.push(`agente (${size}, ${theme}): no se pudo mirar: ${e.message}`);
          }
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
