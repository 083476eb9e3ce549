import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { actions } from "../../../lib/actions";
import { getState, loadSnapshot, type Notice } from "../../../lib/store";
import { emptySnapshot, settle, type FakeCore } from "../../../lib/testing/fakeCore";
import { activity, termRun } from "../../../lib/testing/fixtures";
import { clearPage, freshPage, show } from "../../../lib/testing/page";
import { OutputSheet } from "./output-sheet";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], activities: [activity({ id: "a", runs: [termRun({ command: "npm test" })] })] }));
});
afterEach(() => clearPage(root, core));

describe("«Salida completa»", () => {
  it("opens the kept log in the desktop's application when it has one, and shows nothing of its own", async () => {
    core.on("open_output", () => null);
    await show(<OutputSheet />, root);
    expect(await actions.openOutput("a", 0)).toBe(true);
    await settle();
    expect(core.callsOf("run_output")).toEqual([]);
    expect(document.querySelector('[aria-label="Salida completa"]')).toBeNull();
    expect(notices).toEqual([]);
  });

  it("without an application for it, shows the whole kept output in the page instead of the desktop's error", async () => {
    core.on("open_output", () => Promise.reject("No se pudo abrir la salida. El escritorio no tiene ninguna aplicación para abrirlo."));
    core.on("run_output", () => ({ output: "ok 1\nok 2\nfallo 3\n", truncated: false }));
    await show(<OutputSheet />, root);
    expect(await actions.openOutput("a", 0)).toBe(true);
    await settle();
    const sheet = document.querySelector('[role="dialog"][aria-label="Salida completa"]')!;
    expect(sheet.querySelector(".output-sheet__note")!.textContent).toBe(
      "El escritorio no pudo abrir la salida en otra aplicación, así que aquí la tienes entera.",
    );
    expect(sheet.querySelector(".output-sheet__command")!.textContent).toBe("npm test");
    expect(sheet.querySelector("pre")!.textContent).toBe("ok 1\nok 2\nfallo 3\n");
    expect(notices).toEqual([]);
    expect(getState().outputSheet).not.toBeNull();
    [...sheet.querySelectorAll("button")].find((b) => b.textContent === "Listo")!.click();
    await settle();
    expect(getState().outputSheet).toBeNull();
  });

  it("says the core's sentence when the output is gone altogether", async () => {
    core.on("open_output", () => Promise.reject("Ese bloque ya no existe."));
    core.on("run_output", () => Promise.reject("Ese bloque ya no existe."));
    expect(await actions.openOutput("a", 0)).toBe(false);
    expect(notices).toEqual([{ tone: "error", text: "Ese bloque ya no existe." }]);
    expect(getState().outputSheet).toBeNull();
  });
});
