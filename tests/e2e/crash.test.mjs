// The window when its page's process ends: the page is loaded again from the core's state and
// says so; a second end soon after shows a plain page whose «Recargar» brings the app back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { open } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, startInFolder, waitFor } from "./support.mjs";

const NOTICE = "La ventana dejó de funcionar y se ha vuelto a cargar. Lo que estaba en curso sigue.";

describe("a page whose process ends", { timeout: 180000 }, () => {
  let home;
  let s;

  before(async () => {
    home = makeHome();
    // However slow the machine, the two ends below fall within the window's "soon after".
    home.env.TEVASK_TEST_PAGE_END_WINDOW_MS = String(24 * 3600 * 1000);
    // The window loads its new page only once this FIFO is opened for writing: the new session
    // is there first, and sees the page, and its notice, from the start.
    home.env.TEVASK_TEST_PAGE_RELOAD_GATE = join(home.root, "reload-gate");
    execFileSync("mkfifo", [home.env.TEVASK_TEST_PAGE_RELOAD_GATE]);
    ({ s } = await startInFolder(home));
  });

  after(async () => {
    await s?.quit();
    home?.remove();
  });

  // Ends the page's process through the test hook, takes a new session on the same window (the
  // driver deletes the old one with the page's process), then lets the window load its page.
  async function endPage() {
    await s
      .run(() => {
        window.__TEVASK__.invoke("test_end_page_process").catch(() => {});
        return true;
      })
      .catch((e) => {
        // The answer may be lost with the page that asked.
        if (e.webdriver !== "unknown error" && e.webdriver !== "invalid session id") throw e;
      });
    await s.waitForSessionEnd();
    await s.reattach();
    await (await open(home.env.TEVASK_TEST_PAGE_RELOAD_GATE, "w")).close();
  }

  test("is loaded again with its terminal and says so; a second end soon after offers «Recargar», which brings the app back", async () => {
    await endPage();
    const notice = await waitFor("the page loaded again, with its notice", () =>
      s.run(() => performance.getEntriesByName("tevask:ready").length > 0 && document.querySelector('.toast[role="alert"] .toast__text')?.textContent),
    );
    assert.equal(notice, NOTICE);
    await waitFor("the terminal drawn again", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")));

    await endPage();
    const plain = await waitFor("the plain page", () =>
      s.run(() => {
        const button = document.querySelector("#reload");
        return button && { heading: document.querySelector("h1").textContent, button: button.textContent, app: !!document.querySelector(".app") };
      }),
    );
    assert.deepEqual(plain, { heading: "La ventana ha dejado de funcionar", button: "Recargar", app: false });

    await s.click(await s.find("#reload"));
    await waitFor("the app after «Recargar»", () =>
      s
        .run(() => performance.getEntriesByName("tevask:ready").length > 0 && !!document.querySelector(".term-card .xterm-screen"))
        .catch((e) => {
          // The plain page may still be going.
          if (e.webdriver === "no such frame" || /unload/.test(e.message)) return false;
          throw e;
        }),
    );
  });
});
