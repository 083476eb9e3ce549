import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { keptOutput } from "../kept-output";
import { emptySnapshot, FakeCore } from "../testing/fakeCore";
import { activity, termRun } from "../testing/fixtures";
import type { Activity } from "../types";
import { applyEvent, FOLDER_CACHE, getState, isBrief, loadActivityRecord, loadFolderRecords, loadSnapshot, recordsIdle, resetStore, setState } from ".";

let core: FakeCore;

// The whole records the core keeps, by folder.
let whole: Record<string, Activity[]> = {};

// What the snapshot carries of an activity no card shows.
function summary(a: Activity): Record<string, unknown> {
  return {
    id: a.id,
    folder: a.folder,
    title: a.title,
    status: a.status,
    createdAt: a.createdAt,
    runs: a.runs.map((r) => ({ command: r.command, startedAt: r.startedAt, exitCode: r.exitCode })),
    brief: true,
  };
}

function record(id: string, folder: string, over: Partial<Activity> = {}): Activity {
  return activity({
    id,
    folder,
    details: [{ kind: "ai", title: "Interpretación", operation: "", params: [], output: "paso", durationMs: 1 }] as unknown as Activity["details"],
    runs: [termRun({ command: "npm test", output: `cola de ${id}`, truncated: true, running: false, exitCode: 1, startedAt: 5 })],
    ...over,
  });
}

const FOLDERS = ["/p/a", "/p/b", "/p/c", "/p/d", "/p/e", "/p/f", "/p/g"];

beforeEach(() => {
  resetStore();
  whole = {};
  for (const f of FOLDERS) whole[f] = [record(`${f}-1`, f), record(`${f}-2`, f)];
  core = new FakeCore().install();
  core.on("folder_activities", (args) => structuredClone(whole[String(args.folder)] ?? []));
  core.on("get_activity", (args) => structuredClone(Object.values(whole).flat().find((a) => a.id === args.id)));
  core.on("run_output", (args) => ({ output: `entera de ${args.id}`, truncated: false }));
});
afterEach(() => core.uninstall());

function start(folder = "/p/a") {
  loadSnapshot(emptySnapshot({ folder, folders: FOLDERS, activities: Object.values(whole).flat().map(summary) as never }));
}

const asked = () => core.callsOf("folder_activities").map((c) => c.args.folder);
const settle = recordsIdle;

describe("records the snapshot carries shortened", () => {
  it("fill every member the views index, and read their output through run_output", async () => {
    core.hold("folder_activities");
    start();
    const a = getState().activities["/p/b-1"];
    expect(isBrief(a)).toBe(true);
    expect(a.details).toEqual([]);
    expect(a.origin).toEqual({ kind: "quick" });
    expect(a.runs[0]).toMatchObject({ command: "npm test", output: "", truncated: true, exitCode: 1, running: false });
    expect(await keptOutput(a, 0)).toEqual({ output: "entera de /p/b-1", truncated: false });
  });

  it("are made whole for the folders the panes show, once, and a folder shown later asks then", async () => {
    start();
    await settle();
    expect(asked()).toEqual(["/p/a"]);
    const a = getState().activities["/p/a-1"];
    expect(isBrief(a)).toBe(false);
    expect(a.details).toHaveLength(1);
    // The tail it came with is still completed on demand.
    expect((await keptOutput(a, 0)).output).toBe("entera de /p/a-1");
    expect(isBrief(getState().activities["/p/b-1"])).toBe(true);

    setState({ folder: "/p/b" });
    setState({ folder: "/p/a" });
    await settle();
    expect(asked()).toEqual(["/p/a", "/p/b"]);
  });

  it("keep a record an event brought while the folder's answer was out", async () => {
    const held = core.hold("folder_activities");
    start();
    const fresh = record("/p/a-1", "/p/a", { title: "nuevo" });
    applyEvent({ kind: "snapshot", activity: fresh });
    // The fake core takes a call on its next turn.
    await Promise.resolve();
    held[0].resolve(whole["/p/a"].map((a) => ({ ...a, title: "del núcleo" })));
    await settle();
    expect(getState().activities["/p/a-1"]).toBe(fresh);
    expect(getState().activities["/p/a-2"].title).toBe("del núcleo");
  });

  it("go back to summaries past the cache of folders shown, but for one still under way", async () => {
    start();
    await settle();
    const running = record("/p/a-2", "/p/a", { status: "running" });
    applyEvent({ kind: "snapshot", activity: running });
    for (const f of FOLDERS.slice(1, FOLDER_CACHE + 2)) {
      setState({ folder: f });
      await settle();
    }
    // The oldest shown, /p/a, fell out of the cache; the later ones stay whole.
    expect(isBrief(getState().activities["/p/a-1"])).toBe(true);
    expect(getState().activities["/p/a-1"].runs[0]).toMatchObject({ command: "npm test", exitCode: 1, output: "" });
    expect(getState().activities["/p/a-2"]).toBe(running);
    expect(isBrief(getState().activities["/p/b-1"])).toBe(false);
    // Shown again, the folder is asked for again.
    setState({ folder: "/p/a" });
    await settle();
    expect(asked().filter((f) => f === "/p/a")).toHaveLength(2);
    expect(isBrief(getState().activities["/p/a-1"])).toBe(false);
  });

  it("of a folder no pane shows come whole when a view asks, and a refusal leaves the summaries", async () => {
    start();
    await settle();
    await loadFolderRecords("/p/g");
    expect(isBrief(getState().activities["/p/g-1"])).toBe(false);
    expect((await loadActivityRecord("/p/f-1"))?.details).toHaveLength(1);
    expect(core.callsOf("get_activity").map((c) => c.args.id)).toEqual(["/p/f-1"]);
    // A whole record is not asked for again.
    await loadActivityRecord("/p/f-1");
    expect(core.callsOf("get_activity")).toHaveLength(1);

    core.on("folder_activities", () => {
      throw "Ese bloque ya no existe.";
    });
    await loadFolderRecords("/p/e");
    expect(isBrief(getState().activities["/p/e-1"])).toBe(true);
  });

  it("a snapshot of whole records asks for nothing", async () => {
    loadSnapshot(emptySnapshot({ folder: "/p/a", folders: FOLDERS, activities: whole["/p/a"] }));
    await settle();
    expect(asked()).toEqual([]);
  });
});
