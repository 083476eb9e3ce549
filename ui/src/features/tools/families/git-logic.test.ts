import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { cloneTarget, conflictPathspec, historyGraph, isRepositoryUrl, mergeCommand, revertCommand, showCommand, stashPopCommand, stashPushCommand } from "./git-logic";

const c = (hash: string, ...parents: string[]) => ({ hash, parents });

describe("historyGraph", () => {
  const cases: [string, { hash: string; parents: string[] }[], string[]][] = [
    ["a straight line", [c("c", "b"), c("b", "a"), c("a")], ["●", "●", "●"]],
    ["a root commit closes its lane", [c("b"), c("a")], ["●", "●"]],
    [
      "a merge opens a second lane until the branches join",
      [c("m", "a", "x"), c("x", "a"), c("a", "r"), c("r")],
      ["● ╲", "│ ●", "●", "●"],
    ],
    [
      "two merges keep two columns until they join",
      [c("m2", "m1", "y"), c("y", "m1"), c("m1", "b", "x"), c("x", "b"), c("b")],
      ["● ╲", "│ ●", "● ╲", "│ ●", "●"],
    ],
    [
      "two heads listed side by side",
      [c("t1", "b"), c("t2", "b"), c("b")],
      ["●", "│ ●", "●"],
    ],
  ];
  it.each(cases)("%s", (_name, commits, expected) => {
    expect(historyGraph(commits)).toEqual(expected);
  });
});

describe("isRepositoryUrl", () => {
  const cases: [string, boolean][] = [
    ["https://github.com/ana/web.git", true],
    ["HTTPS://GitLab.example.com:8443/grupo/sub/repo", true],
    ["git@github.com:ana/web.git", true],
    ["https://host/~ana/repo", true],
    ["http://github.com/ana/web.git", false],
    ["https://ana@github.com/ana/web.git", false],
    ["https://ana:token@github.com/ana/web.git", false],
    ["https://github.com/ana/web.git?x=1", false],
    ["https://github.com/ana/web.git#main", false],
    ["https://github.com:123456/ana/web", false],
    ["https://github.com", false],
    ["git@github.com/ana/web", false],
    ["ssh://git@github.com/ana/web", false],
    ["https://github.com/ana/web lib", false],
    ["https://github.com/ana/$(id)", false],
    ["--upload-pack=x", false],
  ];
  it.each(cases)("%s → %s", (url, ok) => {
    expect(isRepositoryUrl(url)).toBe(ok);
  });
});

describe("git commands", () => {
  it("show and revert need a hash of 4 to 64 hexadecimal digits", () => {
    expect(showCommand("abc1234", false)).toBe("git --no-pager show --no-ext-diff --no-textconv --format=fuller abc1234 --");
    expect(showCommand("abc1234", true)).toBe("git --no-pager show --no-ext-diff --no-textconv --format=fuller -R abc1234 --");
    expect(revertCommand("ABCD")).toBe("git revert --no-edit ABCD");
    for (const bad of ["abc", "xyz1234", "-abc1", "a".repeat(65), "abcd;ls"]) {
      expect(showCommand(bad, false), bad).toBe("");
      expect(revertCommand(bad), bad).toBe("");
    }
  });

  it("stash pushes with the message quoted, or not at all", () => {
    expect(stashPushCommand(false, "", false)).toBe("git stash push");
    expect(stashPushCommand(true, " antes de «rebase» ", false)).toBe("git stash push -u -m 'antes de «rebase»'");
    expect(stashPushCommand(false, "it's", true)).toBe("git stash push -m 'it''s'");
    expect(stashPushCommand(false, "a\u202eb", false)).toBe("");
  });

  it("merges a local branch by its full name and names a conflicted file literally from the top", () => {
    expect(mergeCommand("feature/x", false)).toBe("git merge -- 'refs/heads/feature/x'");
    expect(conflictPathspec("docs/it's *.md", false)).toBe("':(top,literal)docs/it'\\''s *.md'");
    expect(conflictPathspec("a\nb", false)).toBe("");
  });

  it("takes the clone's folder from the repository's last part", () => {
    const cases: [string, string, string][] = [
      ["https://github.com/ana/web.git", "", "web"],
      ["git@host:ana/api", "", "api"],
      ["/srv/repos/tienda.git/", "", "tienda"],
      ["C:\\repos\\app", "", "app"],
      ["https://github.com/ana/web.git", " mi-web ", "mi-web"],
    ];
    for (const [repo, folder, expected] of cases) expect(cloneTarget(repo, folder), repo).toBe(expected);
  });
});

describe("git commands in a real repository", () => {
  const run = (cwd: string, command: string) => {
    try {
      execFileSync("bash", ["--noprofile", "--norc", "-c", command], { cwd, stdio: "pipe", env: { ...process.env, GIT_AUTHOR_NAME: "Ana", GIT_AUTHOR_EMAIL: "a@e.x", GIT_COMMITTER_NAME: "Ana", GIT_COMMITTER_EMAIL: "a@e.x" } });
      return { ok: true, err: "" };
    } catch (e) {
      return { ok: false, err: String((e as { stderr: Buffer }).stderr) };
    }
  };
  const git = (cwd: string, ...args: string[]) => execFileSync("git", args, { cwd, encoding: "utf8" }).trim();

  it("pops a stash only while it is still the one listed at its place", () => {
    const repo = mkdtempSync(join(tmpdir(), "tevask-stash-"));
    try {
      git(repo, "init", "-q", "-b", "main");
      git(repo, "config", "user.name", "Ana");
      git(repo, "config", "user.email", "a@e.x");
      writeFileSync(join(repo, "a.txt"), "uno\n");
      git(repo, "add", "a.txt");
      git(repo, "commit", "-qm", "primero");
      writeFileSync(join(repo, "a.txt"), "dos\n");
      git(repo, "stash", "push", "-q", "-m", "primera copia");
      const first = git(repo, "rev-parse", "stash@{0}");
      writeFileSync(join(repo, "a.txt"), "tres\n");
      git(repo, "stash", "push", "-q", "-m", "segunda copia");
      // The list moved on: the first copy is now stash@{1}, so the listed command must refuse.
      const stale = run(repo, stashPopCommand(first, 0, false));
      expect(stale.ok).toBe(false);
      expect(stale.err).toContain("La lista ha cambiado");
      expect(git(repo, "stash", "list").split("\n")).toHaveLength(2);
      expect(readFileSync(join(repo, "a.txt"), "utf8")).toBe("uno\n");
      const current = run(repo, stashPopCommand(first, 1, false));
      expect(current.ok).toBe(true);
      expect(readFileSync(join(repo, "a.txt"), "utf8")).toBe("dos\n");
      expect(git(repo, "stash", "list")).toMatch(/segunda copia/);
    } finally {
      rmSync(repo, { recursive: true, force: true });
    }
  });

  it("refuses to build a pop for what is not a listed entry", () => {
    expect(stashPopCommand("abc", 0, false)).toBe("");
    expect(stashPopCommand("abcdef12", -1, false)).toBe("");
    expect(stashPopCommand("abcdef12", 1.5, false)).toBe("");
    expect(stashPopCommand("abcdef12", 2, true)).toBe(
      "if ((git rev-parse 'stash@{2}') -eq 'abcdef12') { git stash pop 'stash@{2}'; if (!$?) { throw 'No se pudo aplicar la copia' } } else { throw 'La lista ha cambiado' }",
    );
  });
});
