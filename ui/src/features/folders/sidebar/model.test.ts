import { beforeEach, describe, expect, it } from "vitest";
import { loadSnapshot, resetStore, getState } from "../../../lib/store";
import { emptySnapshot } from "../../../lib/testing/fakeCore";
import { activity, session, termRun } from "../../../lib/testing/fixtures";
import {
  busyCount,
  defaultName,
  draftOf,
  failedCount,
  hasTerminals,
  isWaiting,
  lastRunFailed,
  metaToSave,
  pickTheme,
  sessionIcon,
  shownName,
  terminalsOf,
} from "./model";
import { dropMark, dropTarget, finalIndex, isBesideDrop, keyMove, scrollStep, startsDrag } from "../../../primitives/reorder";

const WEB = "/home/ana/web";
const WS = "ws-1b4e28ba-2fa1-4d2b-883f-0016d3cca427";

describe("row reordering arithmetic", () => {
  // Rows 20 px high from y = 0: their middles are 10, 30, 50, 70, 90.
  const middles = [10, 30, 50, 70, 90];
  it.each([
    ["above every row", -5, 0],
    ["on the upper half of the first row", 9, 0],
    ["past the first middle", 11, 1],
    ["exactly on a middle counts as below it", 30, 2],
    ["below the last middle", 95, 5],
  ])("drop target %s", (_, y, want) => expect(dropTarget(middles, y)).toBe(want));

  it.each([
    // from, target: where the row lands and whether a mark shows
    ["onto its own place", 1, 1, 1, null],
    ["between itself and the next row", 1, 2, 1, null],
    ["after the last of five", 1, 5, 4, { row: 4, after: true }],
    ["before an earlier row", 3, 0, 0, { row: 0, after: false }],
    ["before a later row", 0, 3, 2, { row: 3, after: false }],
  ])("dropping %s", (_, from, target, final, mark) => {
    expect(finalIndex(from, target)).toBe(final);
    expect(dropMark(from, target, 5)).toEqual(mark);
  });

  it.each([
    [0, 4, false, false],
    [0, 5, false, true],
    [0, -5, false, true],
    [6, 0, false, false],
    [6, 0, true, true],
    [4, 4, true, false],
  ])("a move of (%s, %s) with beside=%s starts a drag: %s", (dx, dy, beside, want) =>
    expect(startsDrag(dx, dy, beside)).toBe(want),
  );

  it.each([
    [268, 260, false],
    [269, 260, true],
  ])("x %s against a right edge at %s is a beside drop: %s", (x, edge, want) => expect(isBesideDrop(x, edge)).toBe(want));

  it.each([
    [123, 100, 400, -12],
    [124, 100, 400, 0],
    [376, 100, 400, 0],
    [377, 100, 400, 12],
  ])("pointer at %s in a list from %s to %s scrolls %s", (y, top, bottom, want) => expect(scrollStep(y, top, bottom)).toBe(want));

  it.each([
    [0, 3, "ArrowUp", null],
    [2, 3, "ArrowDown", null],
    [1, 3, "ArrowUp", 0],
    [1, 3, "ArrowDown", 2],
    [1, 3, "ArrowLeft", null],
  ])("Alt+key from row %s of %s (%s) moves to %s", (i, n, key, want) => expect(keyMove(i, n, key)).toBe(want));
});

describe("session badges", () => {
  beforeEach(() => {
    localStorage.clear();
    resetStore();
  });

  const failedRun = termRun({ running: false, exitCode: 1 });
  it("counts busy terminals and idle ones whose last run failed", () => {
    loadSnapshot(
      emptySnapshot({
        folder: WEB,
        folders: [WEB],
        sessions: [
          session({ id: "t1", number: 1 }),
          session({ id: "t2", number: 2 }),
          session({ id: "t3", number: 3, busy: "a3" }),
          session({ id: "t4", number: 4 }),
        ],
        activities: [
          activity({ id: "a1", session: "t1", runs: [failedRun] }),
          activity({ id: "a2", session: "t2", runs: [termRun({ running: false, exitCode: 0 }), failedRun] }),
          // Busy with a failure before: counts as busy only.
          activity({ id: "a3", session: "t3", runs: [failedRun] }),
          // An older failure, then a success in a newer activity of the same terminal.
          activity({ id: "a4", session: "t4", runs: [failedRun] }),
          activity({ id: "a5", session: "t4", runs: [termRun({ running: false, exitCode: 0 })] }),
        ],
      }),
    );
    const s = getState();
    expect([busyCount(s, WEB), failedCount(s, WEB)]).toEqual([1, 2]);
    expect(["t1", "t2", "t3", "t4"].map((t) => lastRunFailed(s, t))).toEqual([true, true, true, false]);
  });

  it.each([
    ["a run without an exit code", termRun({ running: false, exitCode: null }), false],
    ["a running run", termRun({ running: true, exitCode: 3 }), false],
    ["exit code 0", termRun({ running: false, exitCode: 0 }), false],
    ["exit code 130", termRun({ running: false, exitCode: 130 }), true],
  ])("%s failed: %s", (_, run, want) => {
    loadSnapshot(emptySnapshot({ activities: [activity({ id: "a", session: "t", runs: [run] })] }));
    expect(lastRunFailed(getState(), "t")).toBe(want);
  });

  it("waits on an activity awaiting confirmation or holding a read request, in that session only", () => {
    loadSnapshot(
      emptySnapshot({
        folders: [WEB, WS, "/srv/api"],
        activities: [
          activity({ id: "a1", folder: WEB, status: "awaitingConfirmation" }),
          activity({ id: "a2", folder: WS, status: "running", readRequest: { tool: { type: "file", path: "x" } } as never }),
          activity({ id: "a3", folder: "/srv/api", status: "failed" }),
        ],
      }),
    );
    const s = getState();
    expect([WEB, WS, "/srv/api"].map((f) => isWaiting(s, f))).toEqual([true, true, false]);
  });

  it("a session has terminals when open, resting or saved and not open", () => {
    loadSnapshot(
      emptySnapshot({
        folders: [WEB, "/a", "/b"],
        sessions: [session({ id: "t1" })],
        savedTerminals: [{ id: "s1", folder: "/a", number: 1, name: null, cwd: null }],
      }),
    );
    const s = getState();
    expect([WEB, "/a", "/b"].map((f) => hasTerminals(s, f))).toEqual([true, true, false]);
    // The same terminals record gives the same list, so rows do not render again for nothing.
    expect(terminalsOf(s, WEB)).toBe(terminalsOf(getState(), WEB));
  });
});

describe("names and the editor's rules", () => {
  it.each([
    ["plain", "web", "web"],
    ["markup stays text", "<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"],
    ["a control character is marked", "a\u0007b\nc", "a\u2407b\u240ac"],
    ["C1 and DEL are marked", "a\u009bb\u007f", "a<U+009B>b\u2421"],
    ["a right-to-left override is marked", "abc\u202Egnp.exe", "abc<U+202E>gnp.exe"],
    ["isolates are marked", "\u2067x\u2069", "<U+2067>x<U+2069>"],
    ["right-to-left letters stay", "שלום", "שלום"],
  ])("shownName: %s", (_, text, want) => expect(shownName(text)).toBe(want));

  it.each([
    [WS, "/home/ana/web", "web"],
    [WS, null, "Sesión"],
    ["/srv/api", null, "api"],
    ["/srv/api", "/elsewhere", "api"],
  ])("default name of %s starting in %s is %s", (folder, dir, want) => expect(defaultName(folder, dir)).toBe(want));

  it.each([
    ["an unknown id", "nope", "terminal"],
    ["no id", null, "terminal"],
    ["a known id", "coffee", "coffee"],
  ])("%s draws %s", (_, id, want) => expect(sessionIcon(id)[0]).toBe(want));

  it("opens on the meta with its theme normalised and the default name", () => {
    expect(draftOf(WS, { dir: "/home/ana/web", theme: "wine", color: "red" })).toEqual({
      alias: "web",
      color: "red",
      icon: null,
      theme: "dracula",
      dir: "/home/ana/web",
    });
    expect(draftOf(WS, { theme: "app", alias: "  Mi web " }).theme).toBe("app");
    expect(draftOf(WS, { theme: "no-such" }).theme).toBeNull();
  });

  const draft = { alias: "web", color: null, icon: null, theme: null, dir: "/home/ana/web" };
  it.each([
    ["the default name stores no alias", draft, { alias: null, color: null, dir: "/home/ana/web" }],
    ["a blank name stores no alias", { ...draft, alias: "   " }, { alias: null, color: null, dir: "/home/ana/web" }],
    ["a typed name is trimmed", { ...draft, alias: "  Tienda  " }, { alias: "Tienda", color: null, dir: "/home/ana/web" }],
    ["the terminal icon stores no icon", { ...draft, icon: "terminal" }, { alias: null, color: null, dir: "/home/ana/web" }],
    [
      "colour, icon and theme are stored",
      { ...draft, color: "teal", icon: "bolt", theme: "nord" },
      { alias: null, color: "teal", theme: "nord", dir: "/home/ana/web", icon: "bolt" },
    ],
    // The untouched old default is not frozen in as a name when the folder changes.
    ["the old default after a new folder", { ...draft, dir: "/srv/api" }, { alias: null, color: null, dir: "/srv/api" }],
  ])("%s", (_, d, want) => expect(metaToSave(WS, d, "web")).toEqual(want));

  it.each([
    ["the general theme", "nord", "nord", null],
    ["the app's own with no general theme", "app", null, null],
    ["the app's own over a general theme", "app", "nord", "app"],
    ["another theme", "dracula", "nord", "dracula"],
    ["the general theme under an older name", "dracula", "wine", null],
  ])("picking %s stores %s", (_, id, general, want) => expect(pickTheme(id, general)).toBe(want));
});
