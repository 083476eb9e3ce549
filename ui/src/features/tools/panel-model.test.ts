import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { applyEvent, getState, loadSnapshot, type Notice } from "../../lib/store";
import { emptySnapshot, settle, type FakeCore } from "../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../lib/testing/fixtures";
import { clearPage, freshPage } from "../../lib/testing/page";
import type { Activity, Session } from "../../lib/types";
import type { ToolOperation } from "./operation";
import {
  CHECK_TERMINAL,
  FOLDER_CHANGED,
  NEEDS_TRACKING,
  TOO_LONG_TEXT,
  ToolsPanelModel,
  WAIT_TEXT,
  waitForActivity,
} from "./panel-model";

const WEB = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function boot(sessions: Session[] = [session({ id: "t1", tracked: true })]) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions }));
}

function panel(terminal: string | null = "t1", cwd = WEB) {
  return new ToolsPanelModel({ folder: WEB, cwd, terminal });
}

// A started step: running at first; `finish` settles it in the store with that exit code.
function started(id: string, command: string): Activity {
  return activity({ id, folder: WEB, session: "t1", status: "running", runs: [termRun({ command, running: true })] });
}
function finish(a: Activity, exitCode: number) {
  applyEvent({
    kind: "snapshot",
    activity: { ...a, status: exitCode === 0 ? "succeeded" : "failed", runs: [termRun({ command: a.runs[0].command, running: false, exitCode })] },
  });
}

// Answers each exec with a running activity and settles it with the next exit code of `codes`.
function scriptSteps(codes: number[]) {
  let n = 0;
  core.on("start_action", (args) => {
    const command = (args.action as { command: string }).command;
    const a = started(`s${++n}`, command);
    const code = codes[n - 1] ?? 0;
    applyEvent({ kind: "snapshot", activity: a });
    setTimeout(() => finish(a, code), 0);
    return a;
  });
}

const commandsRun = () => core.callsOf("start_action").map((c) => (c.args.action as { command: string }).command);

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});
afterEach(() => {
  clearPage(root, core);
});

describe("the review entry", () => {
  const long = "x".repeat(4001);
  const cases: [string, ToolOperation, "error" | "review" | "run"][] = [
    ["a command of exactly 4000 characters is reviewed", { label: "a", command: "x".repeat(4000) }, "review"],
    ["a longer command shows the length error", { label: "a", command: long }, "error"],
    ["a longer batch is reviewed", { label: "a", command: long, steps: [{ command: "true" }] }, "review"],
    ["a longer page action is reviewed", { label: "a", command: long, perform: async () => {} }, "review"],
    ["a read-only command without a warning runs at once", { label: "a", command: "ls", readOnly: true }, "run"],
    ["a read-only command with a warning is reviewed", { label: "a", command: "ls", readOnly: true, warning: "¡Ojo!" }, "review"],
  ];
  it.each(cases)("%s", async (_name, op, outcome) => {
    boot();
    scriptSteps([0]);
    const m = panel();
    m.openTool("files");
    m.preview(op);
    await settle();
    expect(m.state.error).toBe(outcome === "error" ? TOO_LONG_TEXT : null);
    expect(m.state.review).toBe(outcome === "review" ? op : null);
    expect(commandsRun()).toEqual(outcome === "run" ? ["ls"] : []);
  });
});

describe("a missing program", () => {
  it("is said in Spanish before any review, and nothing is typed", async () => {
    boot();
    scriptSteps([0]);
    core.on("tool_query", (args) => ({ path: args.input === "ping" ? null : "/usr/bin/x", version: null }));
    const m = panel();
    m.openTool("ping");
    m.preview({ label: "Ping", command: "ping -c 4 example.com", readOnly: true });
    await settle();
    expect(m.state.error).toBe("Falta el programa «ping». Instálalo con tu gestor de paquetes.");
    expect(m.state.review).toBeNull();
    // An installed program goes on to the review as before.
    const op = { label: "Mover", command: "mv -n -- a b" };
    m.preview(op);
    await settle();
    expect(m.state.error).toBeNull();
    expect(m.state.review).toBe(op);
    expect(commandsRun()).toEqual([]);
  });
});

describe("the runner", () => {
  it("runs each step in the focused terminal and stops at the first failure, keeping the undo of what finished", async () => {
    boot();
    scriptSteps([0, 1, 0]);
    const m = panel();
    m.openTool("rename");
    const before = m.state.refresh;
    await m.run({
      label: "Renombrar · 3",
      command: "a && b && c",
      steps: [
        { command: "mv a x", undo: "mv x a" },
        { command: "mv b y", undo: "mv y b" },
        { command: "mv c z", undo: "mv z c" },
      ],
    });
    expect(commandsRun()).toEqual(["mv a x", "mv b y"]);
    expect(core.callsOf("start_action")[0].args).toEqual({
      folder: WEB,
      action: { type: "exec", command: "mv a x" },
      expectedCwd: WEB,
      target: { type: "session", id: "t1" },
    });
    expect(m.state.undo).toEqual([{ command: "mv x a", checks: undefined }]);
    expect(m.state.refresh).toBe(before + 1);
    expect(m.state.busy).toBe(false);
    expect(m.state.progress).toEqual({ step: 2, count: 3 });
    const undo = m.undoOperation();
    expect(undo.label).toBe("Deshacer cambios");
    expect(undo.steps).toEqual([{ command: "mv x a", checks: undefined }]);
    expect(undo.warning).toBe("Se revertirán los cambios completados en orden inverso.");
  });

  it("undoes the completed steps last first, and an undo cannot itself be undone", async () => {
    boot();
    scriptSteps([0, 0, 0, 0]);
    const m = panel();
    m.openTool("files");
    await m.run({ label: "Mover · 2", command: "", steps: [{ command: "mv a d/", undo: "mv d/a ." }, { command: "mv b d/", undo: "mv d/b ." }] });
    const undo = m.undoOperation();
    expect(undo.command).toBe("mv d/b .\nmv d/a .");
    await m.run(undo);
    expect(commandsRun()).toEqual(["mv a d/", "mv b d/", "mv d/b .", "mv d/a ."]);
    expect(m.state.undo).toEqual([]);
  });

  it("refuses to start what it cannot check, with the sentence for each reason", async () => {
    const cases: [string, Session[], string | null, string, ToolOperation, string][] = [
      ["no terminal at all", [], null, WEB, { label: "a", command: "ls" }, CHECK_TERMINAL],
      ["another terminal is focused now", [session({ id: "t2", tracked: true })], "t1", WEB, { label: "a", command: "ls" }, CHECK_TERMINAL],
      ["the terminal moved to another folder", [session({ id: "t1", tracked: true, cwd: "/tmp" })], "t1", WEB, { label: "a", command: "ls" }, CHECK_TERMINAL],
      ["the terminal is busy", [session({ id: "t1", tracked: true, busy: "x" })], "t1", WEB, { label: "a", command: "ls" }, CHECK_TERMINAL],
    ];
    for (const [name, sessions, terminal, cwd, op, sentence] of cases) {
      notices.length = 0;
      boot(sessions);
      const m = panel(terminal, cwd);
      await m.run(op);
      expect(notices.map((n) => n.text), name).toEqual([sentence]);
      expect(core.callsOf("start_action"), name).toEqual([]);
    }
  });

  it("needs a terminal with shell integration for a batch, and says so in the panel", async () => {
    boot([session({ id: "t1", tracked: false })]);
    const m = panel();
    m.openTool("rename");
    m.set({ review: { label: "a", command: "x", steps: [{ command: "x" }] } });
    await m.run(m.state.review!);
    expect(m.state.error).toBe(NEEDS_TRACKING);
    expect(m.state.review).toBeNull();
    expect(core.callsOf("start_action")).toEqual([]);
  });

  it("an alternate read runs in a free terminal of the same folder while the focused one is busy", async () => {
    boot([session({ id: "t1", tracked: true, busy: "x", used: 5 }), session({ id: "t2", number: 2, tracked: true })]);
    scriptSteps([0]);
    const m = panel();
    await m.run({ label: "Ver", command: "git --no-pager show abcd --", readOnly: true, alternate: true });
    expect(core.callsOf("start_action")[0].args.target).toEqual({ type: "session", id: "t2" });
  });

  it("asks for patience while an operation runs", async () => {
    boot();
    const held = core.hold("start_action");
    const m = panel();
    const first = m.run({ label: "a", command: "sleep 1" });
    await settle();
    await m.run({ label: "b", command: "ls" });
    expect(notices.map((n) => n.text)).toEqual([WAIT_TEXT]);
    held[0].resolve(activity({ id: "s", status: "succeeded", runs: [termRun({ running: false, exitCode: 0 })] }));
    await first;
  });

  it("stops before a step whose paths are no longer as the review showed them", async () => {
    boot();
    scriptSteps([0, 0]);
    const asked: unknown[] = [];
    core.on("tool_query", (args) => {
      asked.push(args);
      return args.input !== "/home/ana/web/b";
    });
    const m = panel();
    m.openTool("files");
    await m.run({
      label: "Mover · 2",
      command: "",
      steps: [
        { command: "mv a d/", checks: [{ path: "/home/ana/web/a", exists: true }] },
        { command: "mv b d/", checks: [{ path: "/home/ana/web/b", exists: true }] },
      ],
    });
    expect(commandsRun()).toEqual(["mv a d/"]);
    expect(m.state.error).toBe(FOLDER_CHANGED);
    expect(asked).toEqual([
      { folder: WEB, kind: "exists", input: "/home/ana/web/a" },
      { folder: WEB, kind: "exists", input: "/home/ana/web/b" },
    ]);
  });

  it("a step's refusal becomes the error, and success calls back and refreshes the folder", async () => {
    boot();
    core.on("start_action", () => {
      throw "La terminal ya no está en esa carpeta.";
    });
    const m = panel();
    await m.run({ label: "a", command: "ls" });
    expect(m.state.error).toBe("La terminal ya no está en esa carpeta.");
    expect(m.state.busy).toBe(false);

    scriptSteps([0]);
    core.on("folder_info", () => ({ canonicalPath: WEB, exists: true, git: false, branch: null, kinds: [], changes: 0, ahead: 0, behind: 0 }));
    let called = 0;
    await m.run({ label: "a", command: "mkdir x", success: () => called++ });
    await settle();
    expect(called).toBe(1);
    expect(core.callsOf("folder_info").map((c) => c.args)).toEqual([{ folder: WEB }]);
  });
});

describe("the generation counter", () => {
  it("drops a step's result once the tool closed, and the batch does not go on", async () => {
    boot();
    const held = core.hold("start_action");
    const m = panel();
    m.openTool("rename");
    const run = m.run({ label: "a", command: "", steps: [{ command: "one", undo: "un" }, { command: "two" }] });
    await settle();
    m.closeTool();
    held[0].resolve(activity({ id: "s1", status: "succeeded", runs: [termRun({ running: false, exitCode: 0 })] }));
    await run;
    expect(m.state.feedback).toBeNull();
    expect(m.state.undo).toEqual([]);
    expect(held).toHaveLength(1);
  });

  it("a panel that went away leaves the activity running and applies nothing of it", async () => {
    boot();
    const a = started("s1", "sleep 5");
    core.on("start_action", () => {
      applyEvent({ kind: "snapshot", activity: a });
      return a;
    });
    const m = panel();
    m.openTool("files");
    const run = m.run({ label: "a", command: "sleep 5", success: () => expect.unreachable() });
    await settle();
    m.dispose();
    finish(a, 0);
    await run;
    expect(core.callsOf("cancel_activity")).toEqual([]);
    expect(getState().activities.s1.status).toBe("succeeded");
    const next = panel();
    expect(next.state.feedback).toBeNull();
  });

  it("a built-in action's late answer is ignored after another tool opened", async () => {
    boot();
    const held = core.hold("start_action");
    const m = panel();
    m.openTool("disk");
    await settle();
    expect(core.callsOf("start_action")[0].args).toEqual({
      folder: WEB,
      action: { type: "largeFiles", limit: 10, hideTechnical: true },
      expectedCwd: WEB,
      target: { type: "session", id: "t1" },
    });
    m.openTool("files");
    held[0].resolve(activity({ id: "big" }));
    await settle();
    expect(m.state.feedback).toBeNull();
    expect(m.state.busy).toBe(false);
  });
});

describe("waitForActivity", () => {
  it("settles when the activity and its runs stop, or as cancelled when it is removed", async () => {
    boot();
    const a = started("w", "make");
    applyEvent({ kind: "snapshot", activity: a });
    const done = waitForActivity(a);
    applyEvent({ kind: "snapshot", activity: { ...a, status: "succeeded" } });
    let settled: Activity | null = null;
    void done.then((x) => (settled = x));
    await settle();
    // The activity is done but its run still runs.
    expect(settled).toBeNull();
    finish(a, 0);
    expect((await done).runs[0].exitCode).toBe(0);

    const b = started("gone", "make");
    applyEvent({ kind: "snapshot", activity: b });
    const removed = waitForActivity(b);
    applyEvent({ kind: "removed", id: "gone" });
    expect((await removed).status).toBe("cancelled");
  });
});

describe("recent and favourite tools", () => {
  it("keeps the 8 most recently opened, newest first, and stars newest first", () => {
    boot();
    const m = panel();
    for (const id of ["files", "zip", "unzip", "duplicates", "rename", "compare", "branches", "history", "clone"]) m.openTool(id);
    expect(m.state.recent).toEqual(["clone", "history", "branches", "compare", "rename", "duplicates", "unzip", "zip"]);
    m.openTool("zip");
    expect(JSON.parse(localStorage.getItem("tevask-tools-recent")!)).toEqual(["zip", "clone", "history", "branches", "compare", "rename", "duplicates", "unzip"]);
    m.toggleFavorite("files", null);
    m.toggleFavorite("git", null);
    expect(JSON.parse(localStorage.getItem("tevask-tools-favorites")!)).toEqual(["git", "files"]);
    m.toggleFavorite("files", null);
    expect(m.state.favorites).toEqual(["git"]);
  });

  it("reads stored lists leniently: unknown ids go, a value that is not a list is empty", () => {
    localStorage.setItem("tevask-tools-favorites", JSON.stringify(["files", "no-such-tool", "git"]));
    localStorage.setItem("tevask-tools-recent", "{\"files\":1}");
    const m = panel();
    expect(m.state.favorites).toEqual(["files", "git"]);
    expect(m.state.recent).toEqual([]);
  });
});

describe("going back", () => {
  it("steps from the review to the form, to the list, to the category, to quick access, then closes", () => {
    boot();
    const m = panel();
    let cleared = 0;
    let closed = 0;
    const back = (query = "") => m.back(query, () => cleared++, () => closed++);
    m.setView("Git");
    m.openTool("files");
    m.set({ review: { label: "a", command: "ls" } });
    back();
    expect([m.state.review, m.state.open]).toEqual([null, "files"]);
    back();
    expect(m.state.open).toBeNull();
    back("carpeta");
    expect(cleared).toBe(1);
    back();
    expect(m.state.view).toBe("quick");
    m.setExpanded(true);
    back();
    expect([m.state.expanded, closed]).toEqual([false, 0]);
    back();
    expect(closed).toBe(1);
  });
});

