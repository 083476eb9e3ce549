// The composer's completion in the real window, answered by the core: git's subcommands with
// their Spanish words, files and folders taken with Tab, a package's scripts.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, waitFor } from "./support.mjs";

const TAB = "\uE004";

describe("completion in the composer", { timeout: 180000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    const project = join(home.root, "proyecto");
    mkdirSync(join(project, "src"), { recursive: true });
    writeFileSync(join(project, "README.md"), "hola\n");
    writeFileSync(join(project, "package.json"), JSON.stringify({ scripts: { build: "vite build", test: "vitest" } }));
    s = await Session.start(home, [project]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  // Puts `text` in the composer's field as typed keys, after emptying it.
  async function type(text) {
    await s.run(() => {
      const f = document.querySelector(".composer-field");
      f.value = "";
      f.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const field = await s.find(".composer-field");
    await s.click(field);
    await s.command("POST", `/element/${field}/value`, { text });
    return field;
  }
  const suggestions = () =>
    s.run(() =>
      [...document.querySelectorAll(".composer__suggestions [role=option]")].map((li) => ({
        label: li.querySelector(".composer__label")?.textContent,
        detail: li.querySelector(".composer__detail")?.textContent ?? null,
        kind: li.querySelector(".composer__kind")?.textContent,
      })),
    );
  const value = () => s.run(() => document.querySelector(".composer-field").value);

  test("git's subcommands come with their Spanish words", async () => {
    await type("git sta");
    const shown = await waitFor("git's subcommands", async () => {
      const list = await suggestions();
      return list.length >= 2 ? list : null;
    }, 20000);
    assert.deepEqual(shown.slice(0, 2), [
      { label: "stash", detail: "Guardar cambios temporalmente", kind: "Subcomando" },
      { label: "status", detail: "Estado de los cambios", kind: "Subcomando" },
    ]);
  });

  test("Tab takes a file with a space after it and a folder without one", async () => {
    const field = await type("cat REA");
    await waitFor("the file as a ghost", () => s.run(() => document.querySelector(".composer__ghost")?.textContent === "cat README.md"), 20000);
    await s.command("POST", `/element/${field}/value`, { text: TAB });
    await waitFor("the file taken", async () => (await value()) === "cat README.md ");
    const again = await type("cd sr");
    await waitFor("the folder as a ghost", () => s.run(() => document.querySelector(".composer__ghost")?.textContent === "cd src/"), 20000);
    await s.command("POST", `/element/${again}/value`, { text: TAB });
    await waitFor("the folder taken", async () => (await value()) === "cd src/");
  });

  test("npm run offers the package's scripts", async () => {
    await type("npm run ");
    const shown = await waitFor("the scripts", async () => {
      const list = await suggestions();
      return list.length === 2 ? list : null;
    }, 20000);
    assert.deepEqual(shown, [
      { label: "build", detail: "Script", kind: "Script" },
      { label: "test", detail: "Script", kind: "Script" },
    ]);
  });
});
