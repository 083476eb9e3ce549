// The page in the real window: its theme before the first paint, start-up on an empty and on a
// restored profile, the toolbar's shortcuts and their gating, the toast and the render-error
// screen.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chord, makeHome, Session, waitFor, waitForReload } from "./support.mjs";

const CTRL = "\uE009";
const SHIFT = "\uE008";
const ESCAPE = "\uE00C";

const appShown = (s) => waitFor("the layout", () => s.run(() => !!document.querySelector(".app")));

async function reload(s) {
  await s.command("POST", "/refresh", {});
  await appShown(s);
}

function sidebarPressed(s) {
  return s.run(() => document.querySelector('.toolbar [aria-label$="barra lateral"]').getAttribute("aria-pressed"));
}

describe("the page on an empty profile", { timeout: 120000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    s = await Session.start(home);
    await appShown(s);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("starts on the empty view, the splash gone", async () => {
    await waitFor("the ready mark", () => s.run(() => performance.getEntriesByName("tevask:ready").length > 0));
    const view = await s.run(() => ({
      heading: document.querySelector(".empty-main h2")?.textContent,
      buttons: [...document.querySelectorAll(".empty-main button")].map((b) => [b.textContent, b.title]),
      splash: !!document.querySelector(".splash"),
      skip: document.querySelector(".skip-link")?.textContent,
      ready: performance.getEntriesByName("tevask:ready").length,
    }));
    assert.deepEqual(view, {
      heading: "Crea tu primera sesión",
      buttons: [
        ["Nueva sesión", ""],
        ["Configurar agente", "Opcional"],
      ],
      splash: false,
      skip: "Ir al contenido principal",
      ready: 1,
    });
  });

  test("the toolbar speaks Linux: Ctrl in its hints", async () => {
    const hints = await s.run(() => [
      document.querySelector('.toolbar [aria-label$="barra lateral"]').title,
      document.querySelector(".quick-launch kbd").textContent,
    ]);
    assert.deepEqual(hints, ["Ocultar barra lateral (Ctrl+B)", "Ctrl+K"]);
  });

  test("a shortcut that needs a session shows its notice as a toast, which closes", async () => {
    await chord(s, CTRL, "t");
    const toast = await waitFor("the toast", () =>
      s.run(() => {
        const t = document.querySelector('.toast:not(.is-leaving)[role="status"]');
        return t && t.textContent;
      }),
    );
    assert.equal(toast, "Primero crea una sesión.");
    await s.click(await s.find('.toast:not(.is-leaving) [aria-label="Cerrar aviso"]'));
    await waitFor("the toast to go", () => s.run(() => !document.querySelector(".toast")), 3000);
  });

  test("shortcuts work, and none does anything while the settings are open", async () => {
    assert.equal(await sidebarPressed(s), "true");
    await chord(s, CTRL, "b");
    assert.equal(await sidebarPressed(s), "false");
    await chord(s, CTRL, "b");
    assert.equal(await sidebarPressed(s), "true");

    await chord(s, CTRL, ",");
    await waitFor("the settings", () => s.run(() => !!document.querySelector('[role="dialog"][aria-label="Ajustes"]')));
    await chord(s, CTRL, "b");
    await chord(s, CTRL, "k");
    await chord(s, CTRL, SHIFT, "f");
    assert.equal(await sidebarPressed(s), "true");
    assert.deepEqual(
      await s.run(() => [...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute("aria-label"))),
      ["Ajustes"],
    );
    // The dialog holds the focus; Escape closes it and the shortcuts come back.
    await waitFor("the focus in the dialog", () => s.run(() => !!document.activeElement.closest('[role="dialog"]')));
    await chord(s, ESCAPE);
    await waitFor("the settings to close", () => s.run(() => !document.querySelector('[role="dialog"]')));
    await chord(s, CTRL, "k");
    await waitFor("the palette", () => s.run(() => !!document.querySelector('[role="dialog"][aria-label="Paleta rápida"]')));
    // The closed sheet leaves an inert copy behind that plays its way out, then goes; what it
    // looked like is noted the moment it appears.
    await s.run(() => {
      new MutationObserver((records, self) => {
        for (const r of records)
          for (const c of r.addedNodes)
            if (c.classList?.contains("is-leaving")) {
              window.leaving = { inert: c.inert, hidden: c.getAttribute("aria-hidden"), ids: c.querySelectorAll("[id]").length };
              self.disconnect();
            }
      }).observe(document.body, { childList: true, subtree: true });
    });
    await chord(s, CTRL, "k");
    assert.deepEqual(await waitFor("the leaving copy", () => s.run(() => window.leaving)), { inert: true, hidden: "true", ids: 0 });
    await waitFor("the palette to close", () => s.run(() => !document.querySelector('[role="dialog"], .sheet-backdrop')));
  });

  test("every terminal face and both interface faces load from the page's own files", async () => {
    const faces = ["Cascadia Mono", "JetBrains Mono", "Fira Code", "Source Code Pro", "IBM Plex Mono", "Hack", "Ubuntu Mono", "DejaVu Mono", "Geist Variable", "Inter Variable"];
    const got = await s.runAsync(
      (names) =>
        Promise.all(
          names.map((n) =>
            document.fonts.load(`700 13px "${n}"`, "añ").then(
              (list) => `${n}: ${list.length > 0 && list.every((f) => f.status === "loaded") ? "loaded" : "missing"}`,
              (e) => `${n}: ${e}`,
            ),
          ),
        ),
      faces,
    );
    assert.deepEqual(got, faces.map((n) => `${n}: loaded`));
  });

  test("a render error shows its screen, and Recargar reloads the page", async () => {
    await s.run(() => {
      window.beforeReload = true;
      const set = Element.prototype.setAttribute;
      // One failing write of a class while the next render is committed.
      Element.prototype.setAttribute = function (name, value) {
        if (name === "class" && String(value).includes("is-sidebar-closed")) {
          Element.prototype.setAttribute = set;
          throw new Error("fallo de prueba");
        }
        return set.call(this, name, value);
      };
    });
    await chord(s, CTRL, "b");
    const screen = await waitFor("the error screen", () =>
      s.run(() => {
        const h = document.querySelector(".splash h1");
        return h && { heading: h.textContent, detail: document.querySelector(".splash pre").textContent };
      }),
    );
    assert.deepEqual(screen, { heading: "Algo ha fallado", detail: "fallo de prueba" });
    await s.click(await s.find(".splash .btn--primary"));
    await waitForReload(s, "the page again");
    assert.equal(await sidebarPressed(s), "true");
  });

  test("the theme is applied before the first paint for every stored value", async () => {
    const systemDark = await s.run(() => matchMedia("(prefers-color-scheme: dark)").matches);
    const system = systemDark ? "dark" : "light";
    for (const [stored, mode] of [
      ["light", "light"],
      ["dark", "dark"],
      ["system", system],
      ["blue", system],
      [null, system],
    ]) {
      await s.run((v) => (v === null ? localStorage.removeItem("tevask-theme") : localStorage.setItem("tevask-theme", v)), stored);
      await reload(s);
      const got = await s.runAsync(
        () =>
          new Promise((resolve) => {
            // The boot script is the head's first script, classic and blocking, ahead of the
            // stylesheet and the module: nothing is painted before it has run.
            const head = [...document.head.children].filter((e) => e.matches("script, link[rel=stylesheet]"));
            const first = head[0];
            new PerformanceObserver((list) => {
              if (!list.getEntriesByName("first-contentful-paint").length) return;
              resolve({
                mode: document.documentElement.dataset.theme,
                bootFirst: first.getAttribute("src") === "/theme-boot.js" && !first.async && !first.defer && first.type === "",
                background: getComputedStyle(document.body).backgroundColor,
              });
            }).observe({ type: "paint", buffered: true });
          }),
      );
      assert.equal(got.mode, mode, `stored ${stored}`);
      assert.equal(got.bootFirst, true, `stored ${stored}: the boot script runs before anything is painted`);
      assert.equal(got.background, mode === "dark" ? "rgb(0, 0, 0)" : "rgb(244, 245, 247)", `stored ${stored}`);
      // A stored choice holds the frame, which WebKit's colour-scheme query then reports: the
      // next page must still boot with the desktop's own choice.
      if (stored === "light" || stored === "dark")
        await waitFor(`the frame held ${stored}`, () => s.run((dark) => matchMedia("(prefers-color-scheme: dark)").matches === dark, stored === "dark"));
    }
  });
});

describe("the page with a dark desktop theme", { timeout: 60000 }, () => {
  test("follows the GTK theme while the choice is the system's", async () => {
    const home = makeHome();
    home.env.GTK_THEME = "Adwaita:dark";
    const s = await Session.start(home);
    try {
      await appShown(s);
      assert.deepEqual(
        await s.run(() => [matchMedia("(prefers-color-scheme: dark)").matches, document.documentElement.dataset.theme]),
        [true, "dark"],
      );
      await s.run(() => localStorage.setItem("tevask-theme", "light"));
      await reload(s);
      assert.equal(await s.run(() => document.documentElement.dataset.theme), "light");
    } finally {
      await s.close();
      home.remove();
    }
  });
});

describe("the page restores its layout after a restart", { timeout: 120000 }, () => {
  test("two folders side by side, the split ratio and the theme survive", async () => {
    const home = makeHome();
    const web = join(home.root, "web");
    const api = join(home.root, "api");
    mkdirSync(web);
    mkdirSync(api);
    let s = await Session.start(home);
    try {
      await appShown(s);
      const keys = await s.runAsync(async (a, b) => {
        const one = await window.__TEVASK__.invoke("create_workspace", { dir: a, name: null });
        const two = await window.__TEVASK__.invoke("create_workspace", { dir: b, name: null });
        localStorage.setItem("tevask-split", JSON.stringify({ panes: [one.folder, two.folder], focus: 1, ratio: 0.4 }));
        localStorage.setItem("tevask-theme", "dark");
        return [one.folder, two.folder];
      }, web, api);
      assert.equal(keys.length, 2);
    } finally {
      await s.close();
    }
    s = await Session.start(home);
    try {
      await waitFor("two panes", () => s.run(() => document.querySelectorAll(".pane").length === 2));
      const layout = await s.run(() => ({
        panes: [...document.querySelectorAll(".pane")].map((p) => [p.getAttribute("aria-label"), p.classList.contains("is-focused")]),
        split: document.querySelector(".split").style.getPropertyValue("--split"),
        handle: document.querySelector('[role="separator"]').getAttribute("aria-valuenow"),
        theme: document.documentElement.dataset.theme,
        sidebar: [...document.querySelectorAll(".sidebar__item")].map((b) => b.textContent),
        skip: document.querySelector(".skip-link").textContent,
      }));
      assert.deepEqual(layout, {
        panes: [
          ["Panel: web", false],
          ["Panel: api", true],
        ],
        split: "40%",
        handle: "40",
        theme: "dark",
        // The session in the other pane says so to screen readers.
        sidebar: ["web (abierta al lado)", "api"],
        skip: "Ir al campo de petición",
      });
      // The handle's keys move the split within its limits.
      await s.run(() => document.querySelector('[role="separator"]').focus());
      await chord(s, "\uE011");
      assert.equal(await s.run(() => document.querySelector(".split").style.getPropertyValue("--split")), "25%");
      assert.deepEqual(
        await s.run(() => JSON.parse(localStorage.getItem("tevask-split")).ratio),
        0.25,
      );
    } finally {
      await s.close();
      home.remove();
    }
  });
});
