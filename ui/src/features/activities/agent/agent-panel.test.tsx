import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Notice } from "../../../lib/store";
import { FakeCore, settle } from "../../../lib/testing/fakeCore";
import { activity, termRun } from "../../../lib/testing/fixtures";
import type { Activity, Task } from "../../../lib/types";
import { AgentProgress } from "./agent-panel";
import { clearPage, freshPage, show } from "../../../lib/testing/page";

const AI = { kind: "ai", provider: "claude", model: "m" } as const;
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function task(over: Partial<Task> = {}): Task {
  return { plan: [], step: 0, paused: false, revision: 0, changes: [], pending: null, evidence: "", needsCheck: false, ...over };
}

async function mount(over: Partial<Activity>) {
  const a = activity({ id: "t", origin: AI, status: "running", agent: task(), ...over });
  await show(<AgentProgress activity={a} />, root);
}

function button(name: string): HTMLButtonElement {
  const b = [...root.querySelectorAll("button")].find((x) => x.textContent === name);
  if (!b) throw new Error(`no button ${name}`);
  return b;
}

async function click(name: string) {
  act(() => button(name).click());
  await settle();
}

function field(): HTMLTextAreaElement {
  return root.querySelector<HTMLTextAreaElement>('textarea[aria-label="Cambiar instrucciones"]')!;
}

async function type(text: string) {
  act(() => {
    field().value = text;
    field().dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});
afterEach(() => {
  clearPage(root, core);
});

describe("agent panel", () => {
  it("shows the task's own runs where the task is followed, open while it works", async () => {
    const runs = [termRun({ command: "npm test", running: false, exitCode: 1 }), termRun({ command: "npm run build", running: true })];
    await mount({ runs });
    const box = root.querySelector<HTMLDetailsElement>(".agent__runs")!;
    expect(box.querySelector("summary")!.textContent).toBe("2 comandos de esta tarea");
    expect(box.open).toBe(true);
    expect(box.querySelector('[aria-label="Comandos ejecutados en este bloque"]')!.children).toHaveLength(2);
    clearPage(root, core);
    ({ core, root, notices } = freshPage());
    // A finished task keeps them folded under its check.
    await mount({ status: "succeeded", runs: [runs[0]], agent: task({ evidence: "Pasan las pruebas." }) });
    expect(root.querySelector<HTMLDetailsElement>(".agent__runs")!.open).toBe(false);
    expect(root.querySelector(".agent__runs summary")!.textContent).toBe("1 comando de esta tarea");
  });

  it("pauses a running task", async () => {
    core.on("control_agent", () => null);
    await mount({ agent: task({ plan: ["leer", "editar"], step: 1 }) });
    expect(root.querySelector("summary")!.textContent).toBe("Paso 1 de 2 · leer");
    await click("Pausar");
    expect(core.callsOf("control_agent")[0].args).toEqual({ id: "t", paused: true, change: "" });
  });

  it("continues a paused task with the correction, or without one, and empties the field", async () => {
    core.on("control_agent", () => null);
    await mount({ status: "interpreting", agent: task({ paused: true }) });
    expect(root.textContent).toContain("Agente en pausa");
    expect(() => button("Pausar")).toThrow();
    expect(field().maxLength).toBe(2000);
    expect(field().placeholder).toBe("Añade una indicación antes de continuar…");
    await type("usa pnpm");
    act(() => {
      field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    });
    await settle();
    expect(field().value).toBe("");
    await click("Continuar");
    expect(core.callsOf("control_agent").map((c) => c.args)).toEqual([
      { id: "t", paused: false, change: "usa pnpm" },
      { id: "t", paused: false, change: "" },
    ]);
  });

  it("keeps the correction when the core refuses it", async () => {
    core.on("control_agent", () => Promise.reject("Demasiadas correcciones en esta tarea."));
    await mount({ agent: task({ paused: true }) });
    expect(root.textContent).toContain("Se pausará al terminar el paso actual.");
    await type("otra");
    await click("Continuar");
    expect(field().value).toBe("otra");
    expect(notices).toEqual([{ tone: "error", text: "Demasiadas correcciones en esta tarea." }]);
  });

  it("answers a tool approval with the proposal as received, shown as text", async () => {
    const pending = { name: "editar_archivo", args: { ruta: "a.ts", antes: "<b>x</b>", despues: "y", n: { k: 1 } }, destination: "/w" };
    core.on("approve_agent", () => null);
    await mount({ status: "awaitingConfirmation", agent: task({ pending }) });
    const box = root.querySelector('[aria-label="Autorizar operación"]')!;
    expect(box.querySelector("strong")!.textContent).toBe("Editar archivo");
    expect(box.querySelector("p")!.textContent).toBe("/w");
    expect(box.querySelector("b")).toBeNull();
    expect([...box.querySelectorAll("pre > div")].map((d) => [d.textContent, d.className])).toEqual([
      ["ruta · a.ts", "agent-arg--ruta"],
      ["antes · <b>x</b>", "agent-arg--antes"],
      ["despues · y", "agent-arg--despues"],
      ['n · {"k":1}', ""],
    ]);
    await click("Denegar");
    await click("Permitir una vez");
    expect(core.callsOf("approve_agent").map((c) => c.args)).toEqual([
      { id: "t", allow: false, proposal: pending },
      { id: "t", allow: true, proposal: pending },
    ]);
  });

  it("shows the destination and arguments with their direction controls as visible marks", async () => {
    const pending = { name: "crear_archivo", args: { ruta: "notas\u202Etxt.sh", contenido: "uno\n\u2067dos" }, destination: "/w/notas\u202Etxt.sh" };
    await mount({ status: "awaitingConfirmation", agent: task({ pending }) });
    const box = root.querySelector('[aria-label="Autorizar operación"]')!;
    expect(box.querySelector("p")!.textContent).toBe("/w/notas<U+202E>txt.sh");
    expect([...box.querySelectorAll("pre > div")].map((d) => d.textContent)).toEqual([
      "ruta · notas<U+202E>txt.sh",
      // Contents keep their lines.
      "contenido · uno\n<U+2067>dos",
    ]);
    expect(box.textContent).not.toMatch(/[\u202a-\u202e\u2066-\u2069]/u);
  });

  it("a stale approval shows the core's sentence", async () => {
    const pending = { name: "crear_archivo", args: {}, destination: "/w" };
    core.on("approve_agent", () => Promise.reject("Esta autorización ha caducado."));
    await mount({ status: "awaitingConfirmation", agent: task({ pending }) });
    expect(root.querySelector("pre")).toBeNull();
    await click("Permitir una vez");
    expect(notices).toEqual([{ tone: "error", text: "Esta autorización ha caducado." }]);
    expect(button("Permitir una vez").disabled).toBe(false);
  });

  it("a finished task keeps its plan with marks and its check", async () => {
    await mount({ status: "succeeded", agent: task({ plan: ["a", "b"], step: 2, evidence: "Probado con npm test." }) });
    expect([...root.querySelectorAll("li")].map((l) => l.textContent)).toEqual(["✓ a", "✓ b"]);
    expect(root.querySelector('[aria-current="step"]')!.textContent).toBe("✓ b");
    const check = [...root.querySelectorAll("details")][1];
    expect(check.querySelector("summary")!.textContent).toBe("Comprobación");
    expect(check.textContent).toContain("Probado con npm test.");
    expect(() => button("Pausar")).toThrow();
  });
});
