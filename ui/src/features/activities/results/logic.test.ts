import { describe, expect, it } from "vitest";
import { printable } from "../../../lib/printable";
import type { GitChange, GitRepoStatus, LargeFilesResult } from "../../../lib/types";
import {
  barPercent,
  diffPages,
  fileFolder,
  limitOptions,
  PAGE_CHARS,
  rootNote,
  scannedLine,
  shownGroups,
  type Segment,
} from "./logic";

const textOf = (page: Segment[]) => page.map((s) => s.text).join("");
const linesOf = (n: number, make = (i: number) => `línea ${i}`) =>
  Array.from({ length: n }, (_, i) => make(i + 1) + "\n").join("");

describe("diff paging", () => {
  it.each([
    // [what it proves, text, page lengths in lines]
    ["100 short lines fit one page", linesOf(100), [100]],
    ["the 101st line starts page 2", linesOf(101), [100, 1]],
    ["a text without a final line feed still ends its last line", "a\nb", [2]],
  ])("%s", (_, text, lines) => {
    const pages = diffPages(text, false);
    expect(pages.map((p) => textOf(p).split("\n").length - 1)).toEqual(lines);
    expect(textOf(pages[pages.length - 1]).endsWith("\n")).toBe(true);
  });

  it("an empty text has no page", () => {
    expect(diffPages("", true)).toEqual([]);
  });

  it("a 20 000-character line continues over three pages and loses nothing", () => {
    const line = "x".repeat(20_000);
    const pages = diffPages(line, false);
    expect(pages.map((p) => textOf(p).length)).toEqual([PAGE_CHARS, PAGE_CHARS, 20_001 - 2 * PAGE_CHARS]);
    expect(pages.map(textOf).join("")).toBe(line + "\n");
  });

  it.each([
    ["a pair that would be cut at the page end", "a".repeat(PAGE_CHARS - 1) + "😀" + "b".repeat(10)],
    ["pairs on both cuts of a long line", "😀".repeat(PAGE_CHARS + 5)],
    ["a pair at the cut after full short lines", linesOf(3, () => "c".repeat(2047)) + "d".repeat(2047) + "𝄞"],
  ])("a surrogate pair is never split: %s", (_, text) => {
    const pages = diffPages(text, false);
    expect(pages.length).toBeGreaterThan(1);
    for (const p of pages) {
      const t = textOf(p);
      expect(t.charCodeAt(0) >= 0xdc00 && t.charCodeAt(0) <= 0xdfff).toBe(false);
      const last = t.charCodeAt(t.length - 1);
      expect(last >= 0xd800 && last <= 0xdbff).toBe(false);
      expect(t.length).toBeLessThanOrEqual(PAGE_CHARS + 1);
    }
    expect(pages.map(textOf).join("")).toBe(text + "\n");
  });

  it("a page that took the extra half of a pair is full: the next piece starts a new page", () => {
    const text = "a".repeat(PAGE_CHARS - 1) + "😀\nz";
    const pages = diffPages(text, false);
    expect(pages.map((p) => textOf(p).length)).toEqual([PAGE_CHARS + 1, 3]);
  });

  it("a patch starts at its first hunk and is styled line by line", () => {
    const patch = [
      "diff --git a/app.js b/app.js",
      "index 1a2b3c..4d5e6f 100644",
      "--- a/app.js",
      "+++ b/app.js",
      "@@ -1,3 +1,3 @@",
      " const a = 1;",
      "-const b = 2;",
      "--- not a header inside a hunk",
      "+const b = 3;",
      "+const c = 4;",
      "",
    ].join("\n");
    const [page, ...rest] = diffPages(patch, true);
    expect(rest).toEqual([]);
    expect(page).toEqual([
      { style: "hunk", text: "@@ -1,3 +1,3 @@\n" },
      { style: "plain", text: " const a = 1;\n" },
      // Consecutive lines of one style are one segment.
      { style: "del", text: "-const b = 2;\n--- not a header inside a hunk\n" },
      { style: "add", text: "+const b = 3;\n+const c = 4;\n" },
    ]);
  });

  it("header lines other than the four known ones stay, and headers stay without the patch flag", () => {
    const text = "diff --git a/x b/x\nnew file mode 100644\nindex 0000000..e69de29\n";
    expect(diffPages(text, true).map(textOf)).toEqual(["new file mode 100644\n"]);
    expect(diffPages(text, false)).toEqual([[{ style: "plain", text }]]);
    // Without the patch flag "+" and "-" lines are plain.
    expect(diffPages("+a\n-b\n", false)).toEqual([[{ style: "plain", text: "+a\n-b\n" }]]);
  });

  it("a text that does not start with a git header keeps its first lines", () => {
    expect(diffPages("--- a\n+++ b\n@@ x\n", true).map((p) => p.map((s) => s.style))).toEqual([["del", "add", "hunk"]]);
  });
});

describe("largest files arithmetic", () => {
  it.each([
    [25, [10, 25, 50]],
    [100, [10, 25, 50, 100]],
    [5, [5, 10, 25, 50]],
    [30, [10, 25, 30, 50]],
  ])("a result whose limit is %s offers %j", (limit, want) => expect(limitOptions(limit)).toEqual(want));

  it.each([
    ["the largest file fills the bar", 500, 500, 100],
    ["half of the largest", 250, 500, 50],
    ["a tiny file keeps a visible bar", 1, 10_000, 3],
    ["a 0-byte largest file gives every bar the minimum", 0, 0, 3],
  ])("%s", (_, size, largest, want) => expect(barPercent(size, largest)).toBe(want));

  it.each([
    ["the root itself", "/home/ana/web", "/home/ana/web/", "En la carpeta principal"],
    ["a folder inside", "/home/ana/web", "/home/ana/web/src/img", "src/img"],
    ["a folder elsewhere", "/home/ana/web", "/tmp/cache", "/tmp/cache"],
    ["a sibling with the root as prefix", "/home/ana/web", "/home/ana/website", "/home/ana/website"],
  ])("the folder of a file in %s", (_, root, parent, want) => expect(fileFolder(root, parent)).toBe(want));

  const result = (over: Partial<LargeFilesResult>): LargeFilesResult => ({
    root: "/r",
    limit: 25,
    hideTechnical: false,
    hiddenDirs: 0,
    distribution: [],
    files: [],
    scannedFiles: 12345,
    scannedDirs: 321,
    totalBytes: 1536,
    skipped: [],
    skippedTotal: 0,
    symlinksSkipped: 0,
    cancelled: false,
    durationMs: 2500,
    ...over,
  });

  it.each([
    [{}, "Revisados 12.345 archivos en 321 carpetas (1,5 KB) en 2,5 s."],
    [{ symlinksSkipped: 3 }, "Revisados 12.345 archivos en 321 carpetas (1,5 KB) en 2,5 s. Se omitieron 3 enlaces para evitar bucles."],
    // One of each agrees in number.
    [{ scannedFiles: 1, scannedDirs: 1, symlinksSkipped: 1 }, "Revisados 1 archivo en 1 carpeta (1,5 KB) en 2,5 s. Se omitió 1 enlace para evitar bucles."],
  ])("footer for %j", (over, want) => expect(scannedLine(result(over))).toBe(want));

  it.each([
    [{ hideTechnical: true, hiddenDirs: 4 }, " · sin 4 carpetas técnicas (node_modules, .git, target…)"],
    [{ hideTechnical: true, hiddenDirs: 1 }, " · sin 1 carpeta técnica (node_modules, .git, target…)"],
    [{ hideTechnical: true, hiddenDirs: 0 }, ""],
    [{ hideTechnical: false, hiddenDirs: 4 }, ""],
  ])("root note for %j", (over, want) => expect(rootNote(result(over))).toBe(want));
});

describe("git groups", () => {
  const change = (path: string, code = "M"): GitChange => ({ path, origPath: null, code, label: "Modificado" });
  const repo = (over: Partial<GitRepoStatus>): GitRepoStatus => ({
    root: "/r",
    branch: "main",
    upstream: null,
    ahead: 0,
    behind: 0,
    staged: [],
    unstaged: [],
    untracked: [],
    conflicted: [],
    clean: false,
    ...over,
  });

  it("shows the non-empty groups in display order with their titles, tones and bulk buttons", () => {
    const groups = shownGroups(
      repo({ untracked: [change("n.txt", "?")], staged: [change("a")], conflicted: [change("c", "U")] }),
    );
    expect(groups.map((g) => [g.rule.title, g.rule.tone, g.rule.bulk, g.rule.op, g.items.length])).toEqual([
      ["Con conflictos", "danger", null, "stage", 1],
      ["Preparados para guardar", "ok", "Quitar todos", "unstage", 1],
      ["Archivos nuevos", "accent", "Preparar todos", "stage", 1],
    ]);
  });

  it("a clean repository shows no group, and a missing list counts as empty", () => {
    expect(shownGroups(repo({ clean: true, staged: [change("a")] }))).toEqual([]);
    expect(shownGroups(repo({ unstaged: undefined as unknown as GitChange[], staged: [change("a")] })).length).toBe(1);
  });
});

describe("printable names", () => {
  it.each([
    ["a plain name", "src/app.ts", "src/app.ts"],
    ["markup stays as typed", "<b>x</b>", "<b>x</b>"],
    ["an escape and a line feed", "a\u001b[31mb\nc", "a\u241b[31mb\u240ac"],
    ["a direction override", "factura\u202Etxt.exe", "factura<U+202E>txt.exe"],
    ["DEL and a C1 control", "a\u007fb\u0085", "a\u2421b<U+0085>"],
    ["letters of other scripts", "café/ñandú/日本", "café/ñandú/日本"],
  ])("%s", (_, text, want) => expect(printable(text)).toBe(want));

  it("file contents keep their tabs and line ends but show the other controls", () => {
    expect(printable("\tif (ok) {\r\n\u2066x\u001b\n", true)).toBe("\tif (ok) {\r\n<U+2066>x\u241b\n");
  });
});
