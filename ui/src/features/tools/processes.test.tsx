import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyEvent, getState, loadSnapshot, setState, type Notice } from "../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../lib/testing/fixtures";
import { clearPage, click, freshPage, show } from "../../lib/testing/page";
import type { Session } from "../../lib/types";
import { ProcessesSheet } from "./processes-sheet";
import { RESTART_LIMIT_MS, STILL_BUSY, TERMINAL_CHANGED } from "./restart";

const WEB = "/home/ana/web";

let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

const sheet = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="Procesos y puertos"]')!;
const button = (text: string) => [...sheet().querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === text);

async function mount(runs = [termRun({ command: "sleep 30", cwd: WEB, output: "Listo en http://localhost:5173/.\n" })]) {
  loadSnapshot(
    emptySnapshot({
      folder: WEB,
      folders: [WEB],
      sessions: [session({ id: "t1", busy: "a" }), session({ id: "t2", number: 2 })],
      activities: [activity({ id: "a", status: "running", session: "t1", runs })],
    }),
  );
  await show(<ProcessesSheet />, root);
  await act(async () => {
    setState({ workDialog: { kind: "processes" } });
    await settle();
  });
}

// The terminal as the core reports it next.
async function terminal(over: Partial<Session> & { id: string }) {
  await act(async () => {
    applyEvent({ kind: "session", session: session({ ...getState().sessions[over.id], ...over }) });
    await settle();
  });
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  core.on("cancel_activity", () => null);
  core.on("start_action", (a) => activity({ id: "b", status: "running", session: (a.target as { id: string }).id, runs: [termRun()] }));
  core.on("open_local_url", () => null);
});

afterEach(() => {
  vi.useRealTimers();
  clearPage(root, core);
});

describe("the processes view", () => {
  it("lists the busy terminals with their command and local address", async () => {
    await mount();
    const row = sheet().querySelector(".processes__row")!;
    expect(row.querySelector(".processes__where")?.textContent).toBe("web · Terminal 1");
    expect(sheet().querySelectorAll(".processes__row")).toHaveLength(1);
    await click(button("localhost:5173"));
    expect(core.callsOf("open_local_url").map((c) => c.args)).toEqual([{ url: "http://localhost:5173/" }]);
    await click(button("Detener"));
    expect(core.callsOf("cancel_activity").map((c) => c.args)).toEqual([{ id: "a" }]);
    await terminal({ id: "t1", busy: null });
    expect(sheet().textContent).toContain("Nada en marcha");
  });

  it("offers no restart for an interactive program", async () => {
    await mount([termRun({ command: "python3", cwd: WEB, interactive: { kind: "repl", label: "Python" } })]);
    expect(button("Reiniciar")).toBeUndefined();
    expect(button("Detener")).toBeTruthy();
  });

  it("restarts: stops, waits for the terminal to be free, runs the command there again", async () => {
    await mount();
    await click(button("Reiniciar"));
    expect(core.callsOf("cancel_activity").map((c) => c.args)).toEqual([{ id: "a" }]);
    expect(sheet().textContent).toContain("Reiniciando…");
    expect(button("Reiniciar")!.disabled).toBe(true);
    expect(core.callsOf("start_action")).toHaveLength(0);
    await terminal({ id: "t1", busy: null });
    expect(core.callsOf("start_action").map((c) => c.args)).toEqual([
      { folder: WEB, action: { type: "exec", command: "sleep 30" }, expectedCwd: WEB, target: { type: "session", id: "t1" } },
    ]);
    expect(sheet().textContent).not.toContain("Reiniciando…");
    expect(notices).toEqual([]);
  });

  it.each([
    { name: "the terminal closes", change: async () => act(async () => (applyEvent({ kind: "sessionClosed", id: "t1" }), await settle())) },
    { name: "another command takes the terminal", change: () => terminal({ id: "t1", busy: "otra" }) },
    { name: "the terminal is left in another folder", change: () => terminal({ id: "t1", busy: null, cwd: "/tmp" }) },
  ])("gives up when $name", async ({ change }) => {
    await mount();
    await click(button("Reiniciar"));
    await change();
    expect(notices).toEqual([{ tone: "error", text: TERMINAL_CHANGED }]);
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("gives up after twelve seconds on a command that ignores the stop", async () => {
    await mount();
    vi.useFakeTimers();
    await act(async () => {
      button("Reiniciar")!.click();
      await vi.advanceTimersByTimeAsync(RESTART_LIMIT_MS - 1);
    });
    expect(notices).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(notices).toEqual([{ tone: "error", text: STILL_BUSY }]);
    expect(core.callsOf("start_action")).toHaveLength(0);
    expect(button("Reiniciar")!.disabled).toBe(false);
  });
});
