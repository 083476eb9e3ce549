// One program at a time: a second start hands over and leaves no trace; the page's storage
// outlives the program.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { makeHome, Session, startAgain, waitFor } from "./support.mjs";

function everythingUnder(dir) {
  return readdirSync(dir, { recursive: true });
}

// Whether a file under `dir` holds `value`, as UTF-8 or as the UTF-16 the storage may use.
function storedOnDisk(dir, value) {
  const wanted = [Buffer.from(value, "utf8"), Buffer.from(value, "utf16le")];
  for (const name of everythingUnder(dir)) {
    let bytes;
    try {
      bytes = readFileSync(join(dir, name));
    } catch {
      continue;  // a folder, or a file that went meanwhile
    }
    if (wanted.some((w) => bytes.includes(w))) return true;
  }
  return false;
}

test("a second start hands its folder to the running window and writes nothing", { timeout: 120000 }, async () => {
  const home = makeHome();
  const s = await Session.start(home);
  try {
    await s.run(() => {
      window.folders = [];
      window.__TEVASK__.listen("tevask://open-folder", (folder) => window.folders.push(folder));
    });
    const project = join(home.root, "proyecto real");
    mkdirSync(project);
    symlinkSync(project, join(home.root, "enlace"));
    writeFileSync(join(home.root, "nota.txt"), "x");

    // Same session bus, same data folder: the running program gets the canonical folder.
    assert.equal(await startAgain(["--flag", "no-existe", "."], { env: home.env, cwd: join(home.root, "enlace") }), 0);
    await waitFor("the hand-over", () => s.run(() => window.folders.length === 1));
    assert.deepEqual(await s.run(() => window.folders), [realpathSync(project)]);

    // A start with nothing to open (a file) only hands over; one with its own empty folders
    // leaves them empty.
    const stranger = makeHome({ bare: true });
    try {
      assert.equal(await startAgain(["nota.txt"], { env: home.env, cwd: home.root }), 0);
      assert.equal(await startAgain([project], { env: stranger.env, cwd: stranger.root }), 0);
      await waitFor("the second hand-over", () => s.run(() => window.folders.length === 2));
      assert.deepEqual(await s.run(() => window.folders), [realpathSync(project), realpathSync(project)]);
      for (const dir of Object.values(stranger.dirs)) {
        assert.deepEqual(everythingUnder(dir), [], `the second start wrote into ${dir}`);
      }
    } finally {
      stranger.remove();
    }
    assert.equal((await s.command("GET", "/window/handles")).length, 1);
  } finally {
    assert.equal(await s.close(), true);
    home.remove();
  }
});

test("the page's local storage survives a restart", { timeout: 120000 }, async () => {
  const home = makeHome();
  try {
    const first = await Session.start(home);
    await first.run(() => localStorage.setItem("tevask-theme", "dark"));
    // The web view writes its storage a moment later: closed only once the value is on disk.
    await waitFor("the stored value on disk", () => storedOnDisk(home.dirs.XDG_DATA_HOME, "dark"));
    assert.equal(await first.close(), true);

    const second = await Session.start(home);
    try {
      // theme-boot.js read it before the first paint.
      assert.deepEqual(await second.run(() => [localStorage.getItem("tevask-theme"), document.documentElement.dataset.theme]), ["dark", "dark"]);
    } finally {
      await second.close();
    }
  } finally {
    home.remove();
  }
});
