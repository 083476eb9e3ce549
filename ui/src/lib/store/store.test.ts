import { beforeEach, describe, expect, it, vi } from "vitest";
import { emptySnapshot } from "../testing/fakeCore";
import { activity, provider, session, termRun } from "../testing/fixtures";
import "../../features/folders/state";
import { applyEvent, defineSlice, getState, initialState, loadSnapshot, pageStore, resetStore, setState } from ".";
import { isModalOpen } from "../selectors";

const WEB = "/home/ana/web";
const API = "/home/ana/api";
const DOCS = "/home/ana/docs";

beforeEach(() => {
  localStorage.clear();
  resetStore();
});

describe("loadSnapshot", () => {
  it("fills the store from the snapshot", () => {
    loadSnapshot(
      emptySnapshot({
        folder: WEB,
        folders: [WEB, API],
        activities: [activity({ id: "a1" }), activity({ id: "a2" })],
        sessions: [session({ id: "t1" })],
        savedTerminals: [
          { id: "s2", folder: API, number: 2, name: null, cwd: null },
          { id: "", folder: API, number: 0, name: null, cwd: null },
          { id: "s1", folder: API, number: 1, name: null, cwd: null },
        ],
        providers: [provider({ id: "gemini" }), provider({ id: "claude", configured: true })],
        activeProvider: "gemini",
      }),
    );
    const s = getState();
    expect(s.ready).toBe(true);
    expect(s.order).toEqual(["a1", "a2"]);
    expect(Object.keys(s.sessions)).toEqual(["t1"]);
    expect(s.unopened[API].map((x) => x.id)).toEqual(["s1", "s2"]);
    // The stored provider has no key any more: the first configured one takes over.
    expect(s.activeProvider).toBe("claude");
    expect(s.panes).toEqual([WEB]);
  });

  it("takes a snapshot with unknown members, wrong types and unknown values without breaking", () => {
    loadSnapshot({
      folder: WEB,
      folders: "not a list",
      activities: [null, 3, { id: "ok", runs: [] }, { id: "no-runs" }, { runs: [] }],
      sessions: { t1: {} },
      providers: [{ nope: true }],
      aiReadAccess: "sometimes",
      aiAutonomy: 7,
      shareCommandNames: "yes",
      sessionLook: [],
      somethingNew: { deep: [1, 2] },
    });
    const s = getState();
    expect(s.ready).toBe(true);
    // A sidebar list that is not a list counts as missing: the current folder stays reachable.
    expect(s.folders).toEqual([WEB]);
    expect(s.order).toEqual(["ok"]);
    expect(s.sessions).toEqual({});
    expect(s.providers).toEqual([]);
    expect(s.aiReadAccess).toBe("allow");
    expect(s.aiAutonomy).toBe("delicate");
    expect(s.shareCommandNames).toBe(true);
    expect(s.sessionLook).toEqual({});
    expect("somethingNew" in s).toBe(false);
  });

  it("uses [folder] when the list is missing", () => {
    const { folders: _, ...rest } = emptySnapshot({ folder: WEB });
    loadSnapshot(rest);
    expect(getState().folders).toEqual([WEB]);
  });

  it.each([
    { name: "a valid split", stored: { panes: [API, WEB], focus: 0, ratio: 0.9 }, panes: [API, WEB], focus: 1, ratio: 0.75 },
    { name: "a ratio that is not a number", stored: { panes: [WEB, API], ratio: "x" }, panes: [WEB, API], focus: 0, ratio: 0.5 },
    { name: "the same folder twice", stored: { panes: [WEB, WEB + "/"], ratio: 0.4 }, panes: [WEB], focus: 0, ratio: 0.5 },
    { name: "a pane no longer in the sidebar", stored: { panes: [WEB, "/gone"], ratio: 0.4 }, panes: [WEB], focus: 0, ratio: 0.5 },
    { name: "neither pane current", stored: { panes: [API, DOCS], ratio: 0.4 }, panes: [WEB], focus: 0, ratio: 0.5 },
    { name: "three panes", stored: { panes: [WEB, API, DOCS] }, panes: [WEB], focus: 0, ratio: 0.5 },
    { name: "a pane that is not text", stored: { panes: [WEB, 5] }, panes: [WEB], focus: 0, ratio: 0.5 },
  ])("restores the split only when it is sound: $name", ({ stored, panes, focus, ratio }) => {
    localStorage.setItem("tevask-split", JSON.stringify(stored));
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API, DOCS] }));
    expect(getState()).toMatchObject({ panes, focusPane: focus, splitRatio: ratio });
  });

  it("ignores a split that does not parse", () => {
    localStorage.setItem("tevask-split", "{not json");
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API] }));
    expect(getState().panes).toEqual([WEB]);
  });
});

declare module "./state" {
  interface PageState {
    testShelf: string[];
    testOpen: boolean;
  }
}

describe("a feature's slice", () => {
  it("joins the live state, a fresh page, the change hook and the dialog check", () => {
    setState({ folder: "/a" });
    const seen: string[][] = [];
    defineSlice({
      initial: () => ({ testShelf: [], testOpen: false }),
      changed: (part, next) => {
        if ("testShelf" in part) seen.push(next.testShelf);
      },
      modal: (s) => s.testOpen,
    });
    // Defined after the store started: the live state gains the fields and keeps its own.
    expect(getState()).toMatchObject({ folder: "/a", testShelf: [], testOpen: false });
    expect(initialState()).toMatchObject({ testShelf: [], testOpen: false });
    setState({ testShelf: ["x"] });
    setState({ folder: "/b" });
    expect(seen).toEqual([["x"]]);
    expect(isModalOpen(getState())).toBe(false);
    setState({ testOpen: true });
    expect(isModalOpen(getState())).toBe(true);
  });
});

describe("setState and the panes", () => {
  beforeEach(() => loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API, DOCS] })));

  it("clears the composer's attachment, draft and insert when the folder changes", () => {
    setState({ composerAttach: { id: "a", run: 0, label: "x" }, composerDraft: { text: "t", mode: "ai" }, composerInsert: { text: "i", tick: 1 } });
    setState({ folder: WEB });
    expect(getState().composerAttach).not.toBeNull();
    setState({ folder: API });
    expect(getState()).toMatchObject({ composerAttach: null, composerDraft: null, composerInsert: null });
  });

  it("replaces the focused pane by a new current folder and saves the split", () => {
    setState({ panes: [WEB, API], focusPane: 1, folder: API });
    expect(JSON.parse(localStorage.getItem("tevask-split")!)).toEqual({ panes: [WEB, API], focus: 1, ratio: 0.5 });
    setState({ folder: DOCS });
    expect(getState()).toMatchObject({ panes: [WEB, DOCS], focusPane: 1 });
  });

  it("drops a pane whose folder left the sidebar and keeps one pane with focus 0", () => {
    setState({ panes: [WEB, API], focusPane: 0, folder: WEB });
    setState({ folders: [WEB, DOCS] });
    expect(getState()).toMatchObject({ panes: [WEB], focusPane: 0 });
    expect(localStorage.getItem("tevask-split")).toBeNull();
  });

  it("empties the panes without a current folder", () => {
    setState({ folder: null });
    expect(getState()).toMatchObject({ panes: [], focusPane: 0 });
  });

  it("writes pairs, focused terminals and folded sessions to local storage", () => {
    setState({ pairTerm: { [WEB]: "t2" }, focusTerm: { [WEB]: "t1" }, folded: { [API]: true } });
    expect(JSON.parse(localStorage.getItem("tevask-pairs")!)).toEqual({ [WEB]: "t2" });
    expect(JSON.parse(localStorage.getItem("tevask-focused")!)).toEqual({ [WEB]: "t1" });
    expect(JSON.parse(localStorage.getItem("tevask-folded")!)).toEqual({ [API]: true });
  });
});

describe("applyEvent", () => {
  beforeEach(() => {
    loadSnapshot(
      emptySnapshot({
        folder: WEB,
        folders: [WEB],
        activities: [activity({ id: "a1", status: "running", runs: [termRun({ startedAt: 5 })] })],
        sessions: [session({ id: "t1", number: 1 }), session({ id: "t2", number: 2 })],
      }),
    );
  });

  it("reports each run that finished, once, and drops its live output", () => {
    const finished = vi.fn();
    pageStore.runFinished = finished;
    applyEvent({ kind: "output", id: "a1", run: 0, text: "hola\n", pending: "" });
    expect(getState().outputs.a1.text).toBe("hola\n");
    // A delivery the core cut is not joined to what came before it.
    applyEvent({ kind: "output", id: "a1", run: 0, text: "cola\n", pending: "", cut: true });
    expect(getState().outputs.a1).toMatchObject({ text: "cola\n", truncated: true });
    const done = activity({ id: "a1", status: "succeeded", runs: [termRun({ startedAt: 5, running: false, exitCode: 0 })] });
    applyEvent({ kind: "snapshot", activity: done });
    applyEvent({ kind: "snapshot", activity: done });
    expect(finished).toHaveBeenCalledTimes(1);
    expect(finished).toHaveBeenCalledWith(done, 0);
    expect(getState().outputs.a1).toBeUndefined();
    // Output that arrives after the snapshot that ended the run is ignored.
    applyEvent({ kind: "output", id: "a1", run: 0, text: "tarde\n", pending: "" });
    expect(getState().outputs.a1).toBeUndefined();
    // A new run of the same activity starts a fresh entry.
    applyEvent({ kind: "output", id: "a1", run: 1, text: "nuevo\n", pending: "" });
    expect(getState().outputs.a1).toMatchObject({ run: 1, text: "nuevo\n" });
  });

  it("does not count a rerun in the same slot as a finished run", () => {
    const finished = vi.fn();
    pageStore.runFinished = finished;
    applyEvent({ kind: "snapshot", activity: activity({ id: "a1", runs: [termRun({ startedAt: 99, running: false })] }) });
    expect(finished).not.toHaveBeenCalled();
  });

  it("appends a new activity to the order and keeps an existing one in place", () => {
    applyEvent({ kind: "snapshot", activity: activity({ id: "a2" }) });
    applyEvent({ kind: "snapshot", activity: activity({ id: "a1", title: "otra" }) });
    expect(getState().order).toEqual(["a1", "a2"]);
    expect(getState().activities.a1.title).toBe("otra");
  });

  it("removes an activity with its output, and ignores an unknown id", () => {
    applyEvent({ kind: "output", id: "a1", run: 0, text: "x", pending: "" });
    const before = getState();
    applyEvent({ kind: "removed", id: "nope" });
    expect(getState()).toBe(before);
    applyEvent({ kind: "removed", id: "a1" });
    expect(getState()).toMatchObject({ order: [], activities: {}, outputs: {} });
  });

  it("remembers the folders a terminal moved through, newest first, at most 15", () => {
    setState({ recentDirs: Array.from({ length: 20 }, (_, i) => `/d${i}`) });
    applyEvent({ kind: "session", session: session({ id: "t1", cwd: "/d3" }) });
    expect(getState().recentDirs.slice(0, 3)).toEqual(["/d3", WEB, "/d0"]);
    expect(getState().recentDirs).toHaveLength(15);
    expect(getState().recentDirs.filter((d) => d === "/d3")).toHaveLength(1);
    expect(getState().previousDirs.t1).toBe(WEB);
    // The same folder spelled with a trailing slash is no move.
    applyEvent({ kind: "session", session: session({ id: "t1", cwd: "/d3/" }) });
    expect(getState().previousDirs.t1).toBe(WEB);
  });

  it("hands the focus of a closed terminal to its pair", () => {
    setState({ focusTerm: { [WEB]: "t1", [API]: "t1" }, pairTerm: { [WEB]: "t2" }, previousDirs: { t1: "/x" } });
    getState().drafts["t1:cmd"] = { text: "ls", start: 2, end: 2 };
    getState().drafts["t2:cmd"] = { text: "pwd", start: 3, end: 3 };
    applyEvent({ kind: "sessionClosed", id: "t1" });
    const s = getState();
    expect(s.focusTerm).toEqual({ [WEB]: "t2" });
    expect(s.pairTerm).toEqual({});
    expect(s.previousDirs).toEqual({});
    expect(Object.keys(s.drafts)).toEqual(["t2:cmd"]);
    expect(Object.keys(s.sessions)).toEqual(["t2"]);
  });

  it("changes nothing for unknown ids, unknown folders' outputs and malformed events", () => {
    const before = getState();
    for (const ev of [
      { kind: "sessionClosed", id: "ghost" },
      { kind: "output", id: "ghost", run: 0, text: "x", pending: "" },
      { kind: "snapshot", activity: { title: "no id" } },
      { kind: "session", session: { id: "t9" } },
      { kind: "whatever" },
      null,
      "text",
    ]) {
      applyEvent(ev);
    }
    expect(getState()).toBe(before);
  });

  it("keeps a session event for a folder outside the sidebar", () => {
    applyEvent({ kind: "session", session: session({ id: "t9", folder: "/elsewhere" }) });
    expect(getState().sessions.t9.folder).toBe("/elsewhere");
  });

  it("keeps taking events when the run-finished callback throws", () => {
    pageStore.runFinished = () => {
      throw new Error("notification failed");
    };
    applyEvent({ kind: "snapshot", activity: activity({ id: "a1", runs: [termRun({ startedAt: 5, running: false })] }) });
    applyEvent({ kind: "snapshot", activity: activity({ id: "a3" }) });
    expect(getState().order).toEqual(["a1", "a3"]);
  });
});
