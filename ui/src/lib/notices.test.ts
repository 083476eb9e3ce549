import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyRunFinished, notifyWaitingInput } from "./notices";
import { setNotificationsOn } from "./storage";
import { loadSnapshot, resetStore, setState } from "./store";
import { emptySnapshot, FakeCore, settle } from "./testing/fakeCore";
import { activity, termRun } from "./testing/fixtures";

const WEB = "/home/ana/web";
let core: FakeCore;

beforeEach(() => {
  localStorage.clear();
  resetStore();
  core = new FakeCore().install();
  core.on("notify", () => null);
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], folderMeta: { [WEB]: { alias: "Web" } } }));
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});
afterEach(() => {
  vi.restoreAllMocks();
  core.uninstall();
});

function sent() {
  return core.callsOf("notify").map((c) => c.args);
}

describe("desktop notifications", () => {
  it.each([
    { name: "success", status: "succeeded", exitCode: 0, title: "Terminado: npm test", body: "Web · 12,0 s" },
    { name: "failure with a code", status: "failed", exitCode: 2, title: "Falló: npm test", body: "Web · 12,0 s · código 2" },
    { name: "failure without a code", status: "failed", exitCode: null, title: "Falló: npm test", body: "Web · 12,0 s" },
    { name: "cancellation", status: "cancelled", exitCode: 130, title: "Detenido: npm test", body: "Web · 12,0 s" },
  ] as const)("tells a finished run: $name", async ({ status, exitCode, title, body }) => {
    notifyRunFinished(activity({ id: "a", status, runs: [termRun({ running: false, exitCode, durationMs: 12000 })] }), 0);
    await settle();
    expect(sent()).toEqual([{ title, body }]);
  });

  it("stays quiet for short runs, a focused window, notifications off, and ignores a failing notify", async () => {
    const a = activity({ id: "a", runs: [termRun({ running: false, exitCode: 0, durationMs: 9999 })] });
    notifyRunFinished(a, 0);
    setState({ notifyAfter: 60 });
    notifyRunFinished(activity({ id: "b", runs: [termRun({ running: false, exitCode: 0, durationMs: 30000 })] }), 0);
    setState({ notifyAfter: 10 });
    vi.mocked(document.hasFocus).mockReturnValue(true);
    notifyRunFinished(activity({ id: "c", runs: [termRun({ running: false, exitCode: 0, durationMs: 30000 })] }), 0);
    vi.mocked(document.hasFocus).mockReturnValue(false);
    setNotificationsOn(false);
    notifyRunFinished(activity({ id: "d", runs: [termRun({ running: false, exitCode: 0, durationMs: 30000 })] }), 0);
    await settle();
    expect(sent()).toEqual([]);
    setNotificationsOn(true);
    core.failAll = "No se pudo mostrar la notificación.";
    notifyRunFinished(activity({ id: "e", runs: [termRun({ running: false, exitCode: 0, durationMs: 30000 })] }), 0);
    await settle();
  });

  it("asks for an answer with the last 120 characters of the trimmed prompt", async () => {
    const prompt = "x".repeat(200) + "¿Continuar? [s/N]  ";
    notifyWaitingInput(activity({ id: "a", runs: [termRun({ command: "apt upgrade" })] }), 0, prompt);
    await settle();
    const tail = prompt.trim().slice(-120);
    expect(sent()).toEqual([{ title: "Esperando tu respuesta: apt upgrade", body: `Web · ${tail}` }]);
  });
});
