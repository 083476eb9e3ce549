import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { api, errorText } from "./api";
import { FakeCore } from "./testing/fakeCore";

let core: FakeCore;

beforeEach(() => {
  core = new FakeCore().install();
});
afterEach(() => core.uninstall());

// Each case is one call as a view makes it and the exact object the core must receive: keys in
// the documented order, defaults filled in, and keys that are only sent when set left out.
const cases: { name: string; call: () => Promise<unknown>; cmd: string; args: Record<string, unknown> }[] = [
  { name: "no arguments", call: () => api.getAppState(), cmd: "get_app_state", args: {} },
  { name: "history limit default", call: () => api.toolHistory("/w"), cmd: "tool_history", args: { folder: "/w", limit: 50 } },
  { name: "report input default", call: () => api.report("/w", "disk"), cmd: "tool_query", args: { folder: "/w", kind: "disk", input: "" } },
  { name: "scan cancel default", call: () => api.scanProgress("s1"), cmd: "scan_progress", args: { id: "s1", cancel: false } },
  { name: "branch without create", call: () => api.switchBranch("t", "/w", "main"), cmd: "switch_branch", args: { id: "t", folder: "/w", branch: "main" } },
  { name: "branch create false is left out", call: () => api.switchBranch("t", "/w", "x", false), cmd: "switch_branch", args: { id: "t", folder: "/w", branch: "x" } },
  { name: "branch create", call: () => api.switchBranch("t", "/w", "x", true), cmd: "switch_branch", args: { id: "t", folder: "/w", branch: "x", create: true } },
  { name: "session without cwd", call: () => api.openSession("/w"), cmd: "open_session", args: { folder: "/w" } },
  { name: "session null cwd", call: () => api.openSession("/w", null), cmd: "open_session", args: { folder: "/w" } },
  { name: "session with cwd", call: () => api.openSession("/w", "/w/src"), cmd: "open_session", args: { folder: "/w", cwd: "/w/src" } },
  { name: "control change default", call: () => api.controlAgent("a", true), cmd: "control_agent", args: { id: "a", paused: true, change: "" } },
  {
    name: "prompt defaults",
    call: () => api.submitPrompt("/w", "hola", "gemini", "m"),
    cmd: "submit_prompt",
    args: { folder: "/w", prompt: "hola", provider: "gemini", model: "m", attach: null, terminal: null },
  },
  {
    name: "action with nothing optional",
    call: () => api.startAction("/w", { type: "gitStatus" }),
    cmd: "start_action",
    args: { folder: "/w", action: { type: "gitStatus" } },
  },
  {
    name: "action with everything, target built from the terminal id",
    call: () => api.startAction("/w", { type: "runCommand", id: "c1" }, { n: "1" }, "t1", "/w/src"),
    cmd: "start_action",
    args: { folder: "/w", action: { type: "runCommand", id: "c1" }, values: { n: "1" }, expectedCwd: "/w/src", target: { type: "session", id: "t1" } },
  },
  { name: "workspace defaults", call: () => api.createWorkspace(), cmd: "create_workspace", args: { dir: null, name: null } },
  { name: "confirm defaults", call: () => api.confirmActivity("a"), cmd: "confirm_activity", args: { id: "a", command: null, trust: false } },
  { name: "read answer default", call: () => api.answerRead("a", true), cmd: "answer_read", args: { id: "a", allow: true, always: false } },
  { name: "generate folder default", call: () => api.generateCommand("claude", "m", "d"), cmd: "generate_command", args: { provider: "claude", model: "m", description: "d", folder: null } },
  { name: "send secret default", call: () => api.sendToSession("a", "y"), cmd: "send_to_session", args: { id: "a", text: "y", secret: false } },
  { name: "inspect keeps nulls", call: () => api.inspect("/w", "images", null, null), cmd: "tool_inspect", args: { folder: "/w", kind: "images", other: null, scanId: null } },
];

describe("api", () => {
  it.each(cases)("$name", async ({ call, cmd, args }) => {
    core.on(cmd, () => "ok");
    await expect(call()).resolves.toBe("ok");
    const sent = core.callsOf(cmd)[0].args;
    expect(sent).toEqual(args);
    expect(Object.keys(sent)).toEqual(Object.keys(args));
  });

  it("passes a terminal channel and delivers its messages in order", async () => {
    core.on("term_open", () => ({ shell: "bash", attachment: 4 }));
    const got: unknown[] = [];
    await expect(api.termOpen("t1", 80, 24, (m) => got.push(m))).resolves.toEqual({ shell: "bash", attachment: 4 });
    const { onEvent, ...rest } = core.callsOf("term_open")[0].args as { onEvent: { id: number } };
    expect(rest).toEqual({ id: "t1", cols: 80, rows: 24 });
    core.send(onEvent.id, { kind: "data", data: "a" });
    core.send(onEvent.id, { kind: "exit", code: 0 });
    expect(got).toEqual([{ kind: "data", data: "a" }, { kind: "exit", code: 0 }]);
  });

  it("hands back the core's refusal unchanged, also for a command the core lacks", async () => {
    core.on("open_folder", () => Promise.reject("Esa sesión ya no existe."));
    await expect(api.openFolder("ws-x")).rejects.toBe("Esa sesión ya no existe.");
    await expect(api.localBranches("/w")).rejects.toBe("Command local_branches not found");
  });

  it("rejects with a sentence when there is no bridge", async () => {
    core.uninstall();
    await expect(api.getAppState()).rejects.toBe("No hay conexión con Tevask.");
  });
});

describe("errorText", () => {
  it.each([
    ["La carpeta no existe.", "La carpeta no existe."],
    [new Error("fallo interno"), "fallo interno"],
    [{ message: "de un objeto" }, "de un objeto"],
    [undefined, "Algo salió mal."],
    [42, "Algo salió mal."],
    [{ code: 1 }, "Algo salió mal."],
  ])("%o → %s", (e, want) => expect(errorText(e)).toBe(want));
});
