// The sessions sidebar in the real window with real bash: a session renamed and recoloured in
// the editor, reordered by dragging its row, and deleted from its menu, each seen in the page and
// in what the core keeps across a restart.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { clickText, makeHome, Session, waitFor } from "./support.mjs";


const names = (s) => s.run(() => [...document.querySelectorAll(".sgroup .sidebar__item .srow__name")].map((n) => n.textContent));

function saved(home) {
  const text = readFileSync(join(home.dirs.XDG_DATA_HOME, "com.tevask.terminal", "settings.json"), "utf8");
  return JSON.parse(text);
}

// A press on one row, a slow move down past another, and a release, as a hand would drag it.
async function dragRow(s, from, toBelow) {
  const [a, b] = await s.run(
    (i, j) => {
      const rows = [...document.querySelectorAll(".sidebar__list [data-row]")];
      const box = (r) => {
        const x = r.querySelector(".srow__name").getBoundingClientRect();
        return { x: Math.round(x.left + 10), y: Math.round(x.top + x.height / 2), bottom: Math.round(r.getBoundingClientRect().bottom) };
      };
      return [box(rows[i]), box(rows[j])];
    },
    from,
    toBelow,
  );
  const steps = [];
  for (let y = a.y + 2; y < b.bottom + 4; y += 6) steps.push({ type: "pointerMove", origin: "viewport", x: a.x, y, duration: 16 });
  await s.mouse([
    { type: "pointerMove", origin: "viewport", x: a.x, y: a.y },
    { type: "pointerDown", button: 0 },
    ...steps,
    { type: "pointerUp", button: 0 },
  ]);
}

describe("sessions in the sidebar", { timeout: 240000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    for (const name of ["web", "api", "docs"]) mkdirSync(join(home.root, name));
    s = await Session.start(home);
    await waitFor("the layout", () => s.run(() => !!document.querySelector(".app")));
    await s.runAsync(async (dirs) => {
      for (const dir of dirs) await window.__TEVASK__.invoke("create_workspace", { dir, name: null });
    }, ["web", "api", "docs"].map((n) => join(home.root, n)));
    await s.command("POST", "/refresh", {});
    await waitFor("three sessions", async () => (await names(s)).length === 3, 15000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("the current session's bash shows under it with its working folder", async () => {
    assert.deepEqual(await names(s), ["web", "api", "docs"]);
    await s.run(() => [...document.querySelectorAll(".sgroup .sidebar__item")].find((b) => b.textContent === "docs").click());
    const row = await waitFor(
      "docs' terminal in the sidebar",
      () =>
        s.run(() => {
          const g = [...document.querySelectorAll(".sgroup")].find((x) => x.querySelector(".srow__name").textContent === "docs");
          const t = g?.querySelector(".sgroup__terms .srow__main");
          return t && t.querySelector(".srow__cwd") ? [t.querySelector(".srow__name").textContent, t.querySelector(".srow__cwd").textContent] : null;
        }),
      30000,
    );
    assert.deepEqual(row, ["Terminal 1", "docs"]);
  });

  test("renamed and recoloured in the editor, the name stays text and survives a restart", async () => {
    await clickText(s, ".toolbar .session-chip", "docs");
    await waitFor("the editor", () => s.run(() => document.querySelector('[role="dialog"]')?.getAttribute("aria-label") === "Personalizar sesión"));
    const field = await s.find('[role="dialog"] input');
    await waitFor("the name selected", () => s.run(() => document.activeElement?.matches('[role="dialog"] input')));
    await s.command("POST", `/element/${field}/clear`, {});
    await s.command("POST", `/element/${field}/value`, { text: "Notas <b>ya</b>" });
    await clickText(s, '[role="dialog"] .swatch', "Verde");
    await clickText(s, '[role="dialog"] .ip-item', "Documentación");
    await clickText(s, '[role="dialog"] button', "Guardar");
    await waitFor("the editor to close", () => s.run(() => !document.querySelector('[role="dialog"]')));
    assert.deepEqual(await names(s), ["web", "api", "Notas <b>ya</b>"]);
    const look = await s.run(() => {
      const g = document.querySelectorAll(".sgroup")[2];
      return { color: g.classList.contains("folder-c-green"), avatar: g.querySelector(".avatar").className, bold: !!g.querySelector("b") };
    });
    assert.deepEqual(look, { color: true, avatar: "avatar folder-bg-green", bold: false });
    // The colour reaches what is drawn: the avatar, the session pane and its cards' top line.
    const drawn = await waitFor("the pane in the session's colour", () =>
      s.run(() => {
        const probe = document.createElement("span");
        probe.style.color = "var(--green)";
        document.body.append(probe);
        const green = getComputedStyle(probe).color;
        probe.remove();
        const card = document.querySelector(".session-view .term-card:not([hidden])");
        if (!card) return null;
        const top = getComputedStyle(card);
        return {
          avatar: getComputedStyle(document.querySelectorAll(".sgroup")[2].querySelector(".avatar")).backgroundColor === green,
          pane: document.querySelector(".session-view").classList.contains("folder-c-green"),
          line: [top.borderTopWidth, top.borderTopColor === green],
        };
      }),
    );
    assert.deepEqual(drawn, { avatar: true, pane: true, line: ["2px", true] });
    const kept = saved(home);
    const meta = kept.folderMeta[kept.folders[2]];
    assert.deepEqual([meta.alias, meta.color, meta.icon], ["Notas <b>ya</b>", "green", "docs"]);
  });

  test("dragged to the end, a session keeps its place after a restart", async () => {
    const before = saved(home).folders;
    await dragRow(s, 0, 2);
    await waitFor("the new order", async () => (await names(s))[2] === "web");
    assert.deepEqual(await names(s), ["api", "Notas <b>ya</b>", "web"]);
    assert.deepEqual(saved(home).folders, [before[1], before[2], before[0]]);

    await s.close();
    s = await Session.start(home);
    await waitFor("the sessions again", async () => (await names(s)).length === 3, 15000);
    assert.deepEqual(await names(s), ["api", "Notas <b>ya</b>", "web"]);
    assert.equal(await s.run(() => document.querySelectorAll(".sgroup")[1].classList.contains("folder-c-green")), true);
  });

  test("a right click on a session's row opens its menu there; Escape closes it", async () => {
    // Whether the menu ever took the focus: the composer may take it back as the restarted
    // session settles, which is not what this looks at.
    await s.run(() => {
      window.menuFocused = false;
      document.addEventListener("focusin", (e) => (window.menuFocused ||= !!e.target.closest('[role="menu"]')));
    });
    const at = await s.run(() => {
      const row = [...document.querySelectorAll(".sgroup .sidebar__item")].find((b) => b.textContent === "web");
      const box = row.getBoundingClientRect();
      return { x: Math.round(box.left + 20), y: Math.round(box.top + box.height / 2) };
    });
    await s.mouse([
      { type: "pointerMove", origin: "viewport", x: at.x, y: at.y },
      { type: "pointerDown", button: 2 },
      { type: "pointerUp", button: 2 },
    ]);
    const menu = await waitFor("the menu", () =>
      s.run(() => {
        const m = document.querySelector('[role="menu"]');
        return m && [m.getAttribute("aria-label"), [...m.querySelectorAll("button")].map((b) => b.textContent)];
      }),
    );
    await waitFor("the focus in the menu", () => s.run(() => window.menuFocused));
    assert.deepEqual(menu, [
      "Opciones de web",
      ["Nueva terminal", "Personalizar…", "Historial", "Modo concentración", "Abrir al lado", "Mostrar en la carpeta", "Eliminar sesión…"],
    ]);
    await s.run(() => document.activeElement?.closest('[role="menu"]') || document.querySelector('[role="menu"] button').focus());
    await s.command("POST", "/actions", { actions: [{ type: "key", id: "kbd", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
    await s.command("DELETE", "/actions");
    await waitFor("the menu to close", () => s.run(() => !document.querySelector('[role="menu"]:not(.is-leaving)')));
  });

  test("deleted from its menu after the sheet asks, a session is gone for good", async () => {
    await s.run(() => [...document.querySelectorAll(".sgroup .sidebar__item")].find((b) => b.textContent === "Notas <b>ya</b>").click());
    await waitFor("it current", () => s.run(() => document.querySelector(".toolbar .session-chip")?.textContent === "Notas <b>ya</b>"));
    await clickText(s, ".toolbar button", "Acciones de sesión");
    await clickText(s, '[role="menu"] button', "Eliminar sesión…");
    const sheet = await waitFor("the sheet", () =>
      s.run(() => {
        const d = document.querySelector('[role="alertdialog"]');
        // Cancelar takes the focus on the sheet's first frame.
        const focused = d?.contains(document.activeElement) && document.activeElement.textContent;
        return focused && [d.getAttribute("aria-label"), d.querySelector("p").textContent, focused];
      }),
    );
    assert.deepEqual(sheet, ["¿Eliminar «Notas <b>ya</b>»?", "Se cerrarán sus terminales y se borrará su historial.", "Cancelar"]);
    await clickText(s, '[role="alertdialog"] button', "Eliminar sesión");
    await waitFor("two sessions", async () => (await names(s)).length === 2, 15000);
    assert.deepEqual(await names(s), ["api", "web"]);
    const kept = saved(home);
    assert.equal(kept.folders.length, 2);
    assert.equal(Object.values(kept.folderMeta).some((m) => m.alias === "Notas <b>ya</b>"), false);

    await s.close();
    s = await Session.start(home);
    await waitFor("the sessions again", async () => (await names(s)).length === 2, 15000);
    assert.deepEqual(await names(s), ["api", "web"]);
  });
});
