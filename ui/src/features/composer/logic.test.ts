import { describe, expect, it } from "vitest";
import { activity, termRun } from "../../lib/testing/fixtures";
import type { CompletionItem } from "../../lib/types";
import {
  commonPrefix,
  composerPlaceholder,
  ghostSuggestion,
  highlightMatch,
  nextWord,
  rankByHistory,
  rankHistory,
  withTrailingSpace,
  type PlaceholderInput,
} from "./logic";

const HOUR = 3_600_000;
const NOW = 100 * HOUR;

function item(insert: string, kind = "file"): CompletionItem {
  return { insert, label: insert, kind, detail: null };
}

describe("history ranking", () => {
  const done = (command: string, hoursAgo: number, exitCode: number | null = 0) =>
    termRun({ command, running: false, exitCode, startedAt: NOW - hoursAgo * HOUR });

  it("counts, recency and success weigh in", () => {
    const list = rankHistory(
      [
        activity({ id: "a", runs: [done("npm test", 48), done("npm test", 47), done("npm test", 46)] }),
        activity({ id: "b", runs: [done("git status", 0)] }),
        // Used more than anything, but it never worked.
        activity({ id: "c", runs: [done("make", 0, 2), done("make", 0, 2), done("make", 0, 2), done("make", 0, 2)] }),
      ],
      NOW,
    );
    // git status: 2 + 12 = 14; npm test: 6 + 12/47 ≈ 6.3; make: (8 + 12) × 0.2 = 4.
    expect(list).toEqual(["git status", "npm test", "make"]);
  });

  it("one success is enough, and a running or untracked run counts as one", () => {
    const list = rankHistory(
      [
        activity({ id: "a", runs: [done("make", 1, 2), done("make", 1, 0)] }),
        activity({ id: "b", runs: [done("ls", 1, 1), done("ls", 1, 1)] }),
        activity({ id: "c", runs: [termRun({ command: "vite", running: true, startedAt: NOW - HOUR })] }),
        activity({ id: "d", runs: [done("tail -f log", 1, null)] }),
      ],
      NOW,
    );
    expect(list.indexOf("ls")).toBe(3);
  });

  it("equal scores go by the latest use", () => {
    // a: 2 + 12/1 = 14, just now; b: 10 + 12/3 = 14, two hours ago.
    const b = activity({ id: "b", runs: [5, 4, 3, 2, 2].map((h) => done("b", h)) });
    const a = activity({ id: "a", runs: [done("a", 0)] });
    expect(rankHistory([b, a], NOW)).toEqual(["a", "b"]);
  });

  it("blank commands are left out and a run without a start takes the activity's time", () => {
    const list = rankHistory(
      [
        activity({ id: "y", runs: [done("older", 1), done("   ", 0)] }),
        activity({ id: "x", createdAt: NOW, runs: [{ ...done("  fresh  ", 0), startedAt: undefined as unknown as number }] }),
      ],
      NOW,
    );
    expect(list).toEqual(["fresh", "older"]);
  });
});

describe("completion helpers", () => {
  it.each([
    [["src/", "Src/lib", "SRC/x"], "src/"],
    [["checkout", "cherry-pick"], "che"],
    [["Readme", "readme.md"], "Readme"],
    [["a", "b"], ""],
    [["solo"], "solo"],
    [[], ""],
  ])("common prefix of %j is %j", (inserts, prefix) => expect(commonPrefix(inserts)).toBe(prefix));

  it("reorders items by the first history command that uses them as a whole word", () => {
    const items = [item("build"), item("bundle"), item("src/", "folder"), item("bump")];
    const history = ["npm run bundle --watch", "npm run buildx", "npm run src/a", "npm run build"];
    expect(rankByHistory(items, "npm run ", history).map((i) => i.insert)).toEqual(["bundle", "src/", "build", "bump"]);
    expect(rankByHistory(items, "npm run ", [])).toBe(items);
  });

  it.each([
    ["a file gets a space", item("main.c"), "gcc main.c "],
    ["a folder does not", item("src", "folder"), "gcc src"],
    ["nor an option waiting for its value", item("--out="), "gcc --out="],
  ])("%s", (_, it_, expected) => expect(withTrailingSpace(`gcc ${it_.insert}`, it_)).toBe(expected));

  it("the ghost comes from history first, then from the result of this exact text", () => {
    const completion = { start: 4, token: "ma", items: [item("Makefile"), item("main.c")], pending: false };
    expect(ghostSuggestion("git s", ["git status", "git stash"], null)?.suffix).toBe("tatus");
    expect(ghostSuggestion("cat ma", [], { text: "cat ma", completion })).toMatchObject({ suffix: "kefile", accepted: "cat Makefile" });
    expect(ghostSuggestion("cat ma", [], { text: "cat m", completion })).toBeNull();
    expect(ghostSuggestion("git", ["git\nstatus"], null)).toBeNull();
    expect(ghostSuggestion("a\nb", ["a\nbc"], null)).toBeNull();
    expect(ghostSuggestion("  ", ["  ls"], null)).toBeNull();
  });

  it.each([
    ["status --short", "status "],
    ["/lib/index.ts", "/"],
    ["  src/lib", "  src/"],
    ["", ""],
  ])("next word of %j", (suffix, word) => expect(nextWord(suffix)).toBe(word));

  it.each([
    ["checkout", "che", [[0, 3]]],
    ["--force", "fo", [[2, 4]]],
    ["Makefile", "src/MAK", [[0, 3]]],
    ["cherry-pick", "cpk", [[0, 1], [7, 8], [10, 11]]],
    ["status", "stz", []],
    ["status", '"', []],
  ] as const)("highlight of %j for %j", (label, token, ranges) => expect(highlightMatch(label, token)).toEqual(ranges));
});

describe("placeholder priority", () => {
  const none: PlaceholderInput = {
    toolsOpen: false,
    answeringAgent: false,
    confirmCommand: null,
    locked: false,
    secret: false,
    programLabel: null,
    replying: false,
    busyCommand: null,
    screenLabel: null,
    routeHint: null,
    mode: "ai",
  };
  it.each([
    ["the tools search above all", { toolsOpen: true, answeringAgent: true }, "Buscar herramienta o acción"],
    ["answering the agent", { answeringAgent: true, confirmCommand: "ls", secret: true }, "Responde al agente…"],
    ["a proposal while not locked", { confirmCommand: "rm -r build", secret: true }, "Intro ejecuta · Esc descarta"],
    ["a proposal while locked gives way to the secret", { confirmCommand: "ls", locked: true, secret: true }, "Contraseña"],
    ["a secret over the program's name", { secret: true, programLabel: "python" }, "Contraseña"],
    ["a live program", { programLabel: "python", replying: true, busyCommand: "x" }, "Escribe en python"],
    ["a reply", { replying: true, busyCommand: "npm init", screenLabel: "top" }, "Responder a npm init"],
    ["a screen program", { screenLabel: "top", routeHint: "Se ejecutará en Terminal 2" }, "Escribe en top"],
    ["the route hint", { routeHint: "Se ejecutará en una terminal nueva", mode: "cmd" }, "Se ejecutará en una terminal nueva"],
    ["command mode", { mode: "cmd" }, "Escribe un comando"],
    ["agent mode", {}, "Pídele una tarea al agente"],
  ] as const)("%s", (_, over, text) => expect(composerPlaceholder({ ...none, ...over })).toBe(text));
});
