import { describe, expect, it } from "vitest";
import { activity, termRun } from "./testing/fixtures";
import type { ActivityStatus, TermRun } from "./types";
import { changesBranch, runStatus, skippedText } from "./runs";

describe("run status", () => {
  const finished = (over: Partial<TermRun>) => termRun({ running: false, ...over });
  it.each([
    ["running", "succeeded", [termRun({ interrupted: true })], 0, "En ejecución", "tint"],
    ["interrupted", "cancelled", [finished({ interrupted: true, exitCode: 0 })], 0, "Interrumpido al cerrar Tevask", "warn"],
    ["the last run of a cancelled activity", "cancelled", [finished({ exitCode: 0 }), finished({ exitCode: 130 })], 1, "Detenido", "none"],
    ["an earlier run of a cancelled activity keeps its own", "cancelled", [finished({ exitCode: 0 }), finished({ exitCode: 130 })], 0, "Correcto", "ok"],
    ["exit code null after it finished", "succeeded", [finished({ exitCode: null })], 0, "Sin seguimiento", "none"],
    ["a failure", "failed", [finished({ exitCode: 1 })], 0, "Código 1", "err"],
  ] as const)("%s", (_, status, runs, index, text, tone) => {
    const a = activity({ id: "a", status: status as ActivityStatus, runs: [...runs] });
    expect(runStatus(a, index)).toEqual({ text, tone });
  });

  it("skipped lines are counted in the plural", () => {
    expect(skippedText(["b"])).toBe("Como este falló, no se ejecutó la línea siguiente:");
    expect(skippedText(["b", "c"])).toBe("Como este falló, no se ejecutaron las 2 líneas siguientes:");
  });

  it.each([
    ["git switch main", true],
    ["GIT  checkout -b x", true],
    ["cd web && git init", true],
    ["git branches", false],
    ["git status", false],
    ["legit switch", false],
  ])("%j may change the branch: %s", (command, yes) => expect(changesBranch(command)).toBe(yes));
});
