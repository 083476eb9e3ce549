import { beforeEach, describe, expect, it } from "vitest";
import {
  commandsForFolder,
  focusedTerminal,
  folderTerminals,
  isModalOpen,
  lookOf,
  relativeLabel,
  runTarget,
  runTargetLabel,
  sessionName,
  PAGE_STARTED_AT,
  stripActivity,
} from "./selectors";
import "../features/folders/state";
import "../features/palette/state";
import { applyEvent, getState, loadSnapshot, resetStore, setState } from "./store";
import { emptySnapshot } from "./testing/fakeCore";
import { activity, session, termRun } from "./testing/fixtures";
import type { Activity, SavedCommand, Session } from "./types";

const WEB = "/home/ana/web";

beforeEach(() => {
  localStorage.clear();
  resetStore();
});

function withTerminals(terms: Session[], focus?: string) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: terms }));
  if (focus) setState({ focusTerm: { [WEB]: focus } });
  return getState();
}

describe("focusedTerminal and runTarget", () => {
  it("focuses the stored terminal, else the most recently used", () => {
    const terms = [session({ id: "t1", used: 5 }), session({ id: "t2", number: 2, used: 9 })];
    expect(focusedTerminal(withTerminals(terms), WEB)?.id).toBe("t2");
    expect(focusedTerminal(withTerminals(terms, "t1"), WEB)?.id).toBe("t1");
    expect(focusedTerminal(withTerminals(terms, "gone"), WEB)?.id).toBe("t2");
    expect(focusedTerminal(withTerminals([]), WEB)).toBeUndefined();
  });

  it.each([
    { name: "the focused terminal when idle", terms: [session({ id: "f" })], want: "f" },
    {
      name: "the idle twin with the most use when the focused one is busy",
      terms: [
        session({ id: "f", busy: "a1", used: 100 }),
        session({ id: "old", number: 2, used: 1 }),
        session({ id: "new", number: 3, used: 7, cwd: WEB + "/" }),
      ],
      want: "new",
    },
    {
      name: "no twin in another folder",
      terms: [session({ id: "f", busy: "a1", used: 100 }), session({ id: "x", number: 2, cwd: "/tmp" })],
      want: undefined,
    },
    {
      name: "no twin with another shell",
      terms: [session({ id: "f", busy: "a1", used: 100 }), session({ id: "x", number: 2, shell: "zsh" })],
      want: undefined,
    },
    {
      name: "no busy twin",
      terms: [session({ id: "f", busy: "a1", used: 100 }), session({ id: "x", number: 2, busy: "a2" })],
      want: undefined,
    },
  ])("runTarget: $name", ({ terms, want }) => {
    expect(runTarget(withTerminals(terms, "f"), WEB)?.id).toBe(want);
  });

  it("labels the run target with the focused terminal's folder", () => {
    expect(runTargetLabel(withTerminals([session({ id: "f", name: "servidor" })], "f"))).toBe(`servidor · ${WEB}`);
    expect(runTargetLabel(withTerminals([session({ id: "f", busy: "a", number: 4 })], "f"))).toBe(`Nueva terminal · ${WEB}`);
  });
});

describe("folderTerminals", () => {
  // The session pane selects this list: a new array on every output event re-rendered every
  // terminal card of the folder for each event of any run.
  it("keeps one array while the sessions are unchanged, and a new one when they change", () => {
    const run = activity({ id: "a1", status: "running", session: "t1", runs: [termRun({ startedAt: 5 })] });
    loadSnapshot(
      emptySnapshot({
        folder: WEB,
        folders: [WEB, "/home/ana/otra"],
        sessions: [session({ id: "t2", number: 2 }), session({ id: "t1" }), session({ id: "o", folder: "/home/ana/otra" })],
        activities: [run],
      }),
    );
    const first = folderTerminals(getState(), WEB);
    expect(first.map((t) => t.id)).toEqual(["t1", "t2"]);
    applyEvent({ kind: "output", id: "a1", run: 0, text: "hola\n", pending: "" });
    expect(getState().outputs.a1).toBeDefined();
    expect(folderTerminals(getState(), WEB)).toBe(first);
    setState((s) => ({ sessions: { ...s.sessions, t3: session({ id: "t3", number: 3 }) } }));
    expect(folderTerminals(getState(), WEB).map((t) => t.id)).toEqual(["t1", "t2", "t3"]);
    expect(folderTerminals(getState(), "/home/ana/otra").map((t) => t.id)).toEqual(["o"]);
  });
});

describe("stripActivity", () => {
  const ai = { kind: "ai", provider: "gemini", model: "m" } as const;
  function strip(list: Activity[], seen?: string) {
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], activities: list }));
    if (seen) setState({ stripSeen: { [WEB]: seen } });
    return stripActivity(getState(), WEB);
  }

  it.each([
    {
      name: "an open one wins over a newer finished one",
      list: [activity({ id: "open", origin: ai, status: "needsClarification" }), activity({ id: "done", origin: ai })],
      want: "open",
    },
    { name: "else the newest strip activity", list: [activity({ id: "a", origin: ai }), activity({ id: "b", origin: ai })], want: "b" },
    {
      name: "a quick result is never one",
      list: [activity({ id: "q", origin: ai, action: { type: "gitStatus" }, status: "running" })],
      want: null,
    },
    {
      name: "a waiting quick command is one",
      list: [activity({ id: "w", status: "awaitingConfirmation" })],
      want: "w",
    },
    { name: "a plain finished command is not", list: [activity({ id: "c", status: "succeeded" })], want: null },
    { name: "a cancelled candidate shows nothing", list: [activity({ id: "x", origin: ai, status: "cancelled" })], want: null },
    { name: "a declined candidate shows nothing", list: [activity({ id: "x", origin: ai, status: "declined" })], want: null },
    { name: "another folder's activity is not here", list: [activity({ id: "o", origin: ai, folder: "/other" })], want: null },
    {
      name: "an outcome from before the program started again is not shown as current",
      list: [activity({ id: "old", origin: ai, finishedAt: PAGE_STARTED_AT - 60_000 })],
      want: null,
    },
    { name: "an outcome of this run of the program is", list: [activity({ id: "new", origin: ai, finishedAt: PAGE_STARTED_AT })], want: "new" },
    {
      name: "a question from before still waits for its answer",
      list: [activity({ id: "ask", origin: ai, status: "needsClarification", finishedAt: PAGE_STARTED_AT - 60_000 })],
      want: "ask",
    },
  ])("$name", ({ list, want }) => expect(strip(list)).toBe(want));

  it("keeps a put-away activity hidden until a newer one comes", () => {
    const first = activity({ id: "a", origin: ai });
    expect(strip([first], "a")).toBeNull();
    expect(strip([first, activity({ id: "b", origin: ai })], "a")).toBe("b");
    // Putting away does not hide an open one.
    expect(strip([activity({ id: "a", origin: ai, status: "running" })], "a")).toBe("a");
  });
});

describe("record helpers", () => {
  it.each([
    { name: "alias", meta: { alias: " Web " }, folder: WEB, want: "Web" },
    { name: "workspace start folder", meta: { dir: "/srv/app/" }, folder: "ws-1", want: "app" },
    { name: "workspace without a folder", meta: {}, folder: "ws-1", want: "Sesión" },
    { name: "plain folder", meta: {}, folder: WEB + "/", want: "web" },
  ])("sessionName: $name", ({ meta, folder, want }) => {
    loadSnapshot(emptySnapshot({ folderMeta: { [folder]: meta } }));
    expect(sessionName(getState(), folder)).toBe(want);
  });

  it("commandsForFolder lists the folder's commands first, then the global ones", () => {
    const cmd = (id: string, folders: string[]): SavedCommand => ({ id, title: id, command: id, icon: "terminal", createdAt: 0, folders, confirm: false });
    const list = [cmd("global", []), cmd("other", ["/srv"]), cmd("parent", ["/home/ana"]), cmd("here", [WEB + "/"])];
    expect(commandsForFolder(list, WEB).map((c) => c.id)).toEqual(["parent", "here", "global"]);
    expect(commandsForFolder(list, null).map((c) => c.id)).toEqual(["global"]);
  });

  it.each([
    { path: "", want: null },
    { path: WEB + "/", want: null },
    { path: "/real/web", canonical: "/real/web", want: null },
    { path: WEB + "/src/lib", want: { label: "src/lib", inside: true } },
    { path: "/real/web/src", canonical: "/real/web", want: { label: "src", inside: true } },
    { path: "/etc", want: { label: "/etc", inside: false } },
  ])("relativeLabel($path)", ({ path, canonical, want }) => {
    expect(relativeLabel(WEB, path, canonical)).toEqual(want);
  });

  it("isModalOpen sees every dialog", () => {
    const fields = ["workDialog", "settingsOpen", "commandEditor", "folderEditor", "paramsFor", "deleteAsk", "paletteOpen", "searchOpen"] as const;
    const values = { workDialog: { kind: "processes" }, settingsOpen: true, commandEditor: { id: null }, folderEditor: WEB, paramsFor: "c", deleteAsk: WEB, paletteOpen: true, searchOpen: true };
    expect(isModalOpen(getState())).toBe(false);
    for (const f of fields) expect(isModalOpen({ ...getState(), [f]: values[f] })).toBe(true);
  });

  it("lookOf keeps its identity until the folder's meta or the general look changes", () => {
    loadSnapshot(emptySnapshot({ folderMeta: { [WEB]: { theme: "nord" } }, sessionLook: { fontSize: 14 } }));
    const first = lookOf(getState(), WEB);
    expect(lookOf(getState(), WEB)).toBe(first);
    setState({ zen: true });
    expect(lookOf(getState(), WEB)).toBe(first);
    setState({ sessionLook: { fontSize: 15 } });
    expect(lookOf(getState(), WEB)).not.toBe(first);
    expect(lookOf(getState(), WEB)).toMatchObject({ theme: "nord", fontSize: 15 });
  });
});
