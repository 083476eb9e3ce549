import { describe, expect, it } from "vitest";
import { activity } from "../../../lib/testing/fixtures";
import type { Activity, Task } from "../../../lib/types";
import { argLines, planSteps, planSummary, showsAgentPanel, toolLabel } from "./logic";

function task(over: Partial<Task> = {}): Task {
  return { plan: [], step: 0, paused: false, revision: 0, changes: [], pending: null, evidence: "", needsCheck: false, ...over };
}
const ai = { kind: "ai", provider: "claude", model: "m" } as const;
const proposal = { name: "crear_archivo", args: {}, destination: "/w" };

describe("agent panel visibility", () => {
  const cases: { name: string; a: Partial<Activity>; shown: boolean }[] = [
    { name: "no task", a: { origin: ai, status: "running" }, shown: false },
    { name: "a quick action", a: { status: "running", agent: task() }, shown: false },
    { name: "a failure explanation, even waiting", a: { origin: ai, explain: "x", status: "awaitingConfirmation", agent: task({ pending: proposal, plan: ["a"] }) }, shown: false },
    { name: "an active task", a: { origin: ai, status: "interpreting", agent: task() }, shown: true },
    { name: "a tool waiting for approval", a: { origin: ai, status: "awaitingConfirmation", agent: task({ pending: proposal }) }, shown: true },
    { name: "waiting for a command, no plan", a: { origin: ai, status: "awaitingConfirmation", agent: task() }, shown: false },
    { name: "finished with a plan", a: { origin: ai, status: "succeeded", agent: task({ plan: ["a"] }) }, shown: true },
    { name: "finished with evidence", a: { origin: ai, status: "failed", agent: task({ evidence: "visto" }) }, shown: true },
    { name: "finished with nothing to show", a: { origin: ai, status: "succeeded", agent: task() }, shown: false },
  ];
  it.each(cases)("$name", ({ a, shown }) => {
    expect(showsAgentPanel(activity({ id: "a", ...a }))).toBe(shown);
  });
});

describe("plan", () => {
  const plan = ["leer", "editar", "probar"];
  it.each([
    { status: "running", step: 2, done: [true, false, false], current: [false, true, false] },
    { status: "failed", step: 2, done: [true, false, false], current: [false, true, false] },
    { status: "succeeded", step: 3, done: [true, true, true], current: [false, false, true] },
  ] as const)("$status at step $step", ({ status, step, done, current }) => {
    const steps = planSteps(activity({ id: "a", origin: ai, status, agent: task({ plan: [...plan], step }) }));
    expect(steps.map((s) => s.done)).toEqual(done);
    expect(steps.map((s) => s.current)).toEqual(current);
  });

  it("sums up the current step, and a step out of the plan's range gives no text", () => {
    expect(planSummary(activity({ id: "a", agent: task({ plan, step: 2 }) }))).toBe("Paso 2 de 3 · editar");
    expect(planSummary(activity({ id: "a", agent: task({ plan, step: 9 }) }))).toBe("Paso 9 de 3 · ");
  });
});

describe("approval lines", () => {
  it("labels the known tools and shows any other name unchanged", () => {
    expect(toolLabel("crear_archivo")).toBe("Crear archivo");
    expect(toolLabel("leer_web")).toBe("Leer página web");
    expect(toolLabel("hasOwnProperty")).toBe("hasOwnProperty");
  });

  it("writes text values unchanged, others as one line of JSON, and styles only known keys", () => {
    const lines = argLines({
      ruta: "a.txt",
      antes: "uno\ndos",
      despues: "<b>tres</b>",
      argumentos: { q: [1, "x"] },
      'x" onclick="y': 1,
    });
    expect(lines).toEqual([
      { key: "ruta", text: "ruta · a.txt", style: "agent-arg--ruta" },
      { key: "antes", text: "antes · uno\ndos", style: "agent-arg--antes" },
      { key: "despues", text: "despues · <b>tres</b>", style: "agent-arg--despues" },
      { key: "argumentos", text: 'argumentos · {"q":[1,"x"]}', style: null },
      { key: 'x" onclick="y', text: 'x" onclick="y · 1', style: null },
    ]);
  });

  it.each([null, "texto", [1, 2], 3])("arguments that are not an object give no lines: %j", (args) => {
    expect(argLines(args)).toEqual([]);
  });
});
