import { describe, expect, it } from "vitest";
import { activity, termRun } from "../../../lib/testing/fixtures";
import type { Activity } from "../../../lib/types";
import { dockPage, editedCommand, indicatorOf, kindLabel, sizeToShow, statusLabel, stripView } from "./logic";

describe("labels", () => {
  it.each([
    ["interpreting", "Interpretando", "active"],
    ["awaitingConfirmation", "Esperando tu confirmación", "resting"],
    ["running", "En curso", "active"],
    ["succeeded", "Completado", "ok"],
    ["failed", "Con error", "err"],
    ["cancelled", "Cancelado", "stop"],
    ["needsClarification", "Necesita aclaración", "question"],
    ["outOfCatalog", "Fuera del catálogo", "stop"],
    ["declined", "No ejecutado", "stop"],
    ["unknown", "Resultado desconocido", "stop"],
    // A status from a newer core is shown as it came, with no indicator.
    ["paused", "paused", null],
    ["toString", "toString", null],
  ])("status %s reads %s with indicator %s", (status, label, indicator) => {
    expect(statusLabel(status)).toBe(label);
    expect(indicatorOf(status)).toBe(indicator);
  });

  it.each([
    ["keyRejected", "Clave rechazada"],
    ["modelNoAccess", "Sin acceso al modelo"],
    ["quotaExhausted", "Cuota agotada"],
    ["rateLimited", "Demasiadas peticiones"],
    ["connection", "Problema de conexión"],
    ["providerError", "Error del proveedor"],
    ["invalidResponse", "Respuesta no válida"],
    ["notConfigured", "Falta la clave"],
    ["actionFailed", "No se pudo completar"],
    ["constructor", "constructor"],
  ])("error kind %s reads %s", (kind, label) => {
    expect(kindLabel(kind)).toBe(label);
  });
});

describe("stripView", () => {
  const ai = { kind: "ai", provider: "claude", model: "m" } as const;
  const err = (provider: "claude" | null) => ({ kind: "connection" as const, message: "Sin red.", status: null, provider, detail: null });
  const cases: { name: string; a: Partial<Activity>; proposal?: string; want: unknown }[] = [
    { name: "thinking", a: { status: "interpreting" }, want: { kind: "thinking", text: "Pensando…" } },
    {
      name: "paused wins over everything while interpreting",
      a: { status: "interpreting", explain: "x", runs: [termRun()], agent: { paused: true } as Activity["agent"] },
      want: { kind: "thinking", text: "En pausa" },
    },
    { name: "after a run", a: { status: "interpreting", explain: "x", runs: [termRun()] }, want: { kind: "thinking", text: "Viendo cómo ha ido…" } },
    { name: "explaining", a: { status: "interpreting", explain: "x" }, want: { kind: "thinking", text: "Analizando el error…" } },
    { name: "a proposal asks", a: { status: "awaitingConfirmation" }, proposal: "ls", want: { kind: "confirm" } },
    {
      name: "running: the running command",
      a: { status: "running", action: { type: "exec", command: "a" }, runs: [termRun({ command: "b" })] },
      want: { kind: "running", text: "b" },
    },
    {
      name: "running without a running run: the exec command",
      a: { status: "running", action: { type: "exec", command: "a" }, runs: [termRun({ running: false })] },
      want: { kind: "running", text: "a" },
    },
    {
      name: "an AI task without a plan numbers its steps",
      a: { status: "running", origin: ai, runs: [termRun({ running: false }), termRun({ command: "dos" })] },
      want: { kind: "running", text: "Paso 2 · dos" },
    },
    {
      name: "with a plan there is no step prefix",
      a: {
        status: "running",
        origin: ai,
        agent: { plan: ["x"] } as Activity["agent"],
        runs: [termRun({ running: false }), termRun({ command: "dos" })],
      },
      want: { kind: "running", text: "dos" },
    },
    { name: "question", a: { status: "needsClarification" }, want: { kind: "question" } },
    {
      name: "a folder read waiting for permission",
      a: { status: "awaitingConfirmation", readRequest: { tool: { type: "view", path: "a" }, label: "Ver a" } },
      want: { kind: "read", label: "Ver a" },
    },
    {
      name: "a provider failure shows the error and retries",
      a: { status: "failed", origin: ai, message: "otro", error: err("claude") },
      want: { kind: "outcome", tone: "err", text: "Sin red.", retry: true },
    },
    {
      name: "a failure without provider prefers the message",
      a: { status: "failed", origin: ai, message: "Falló.", error: err(null) },
      want: { kind: "outcome", tone: "err", text: "Falló.", retry: false },
    },
    { name: "a bare failure", a: { status: "failed" }, want: { kind: "outcome", tone: "err", text: "No ha salido bien.", retry: false } },
    { name: "out of catalog is an error tone", a: { status: "outOfCatalog", message: "No sé." }, want: { kind: "outcome", tone: "err", text: "No sé.", retry: false } },
    { name: "done", a: { status: "succeeded" }, want: { kind: "outcome", tone: "done", text: "Hecho.", retry: false } },
    {
      name: "an end never seen claims no success",
      a: { status: "unknown" },
      want: { kind: "outcome", tone: "done", text: "No se pudo leer el resultado.", retry: false },
    },
  ];
  it.each(cases)("$name", ({ a, proposal, want }) => {
    expect(stripView(activity({ id: "a", ...a }), proposal ?? null)).toEqual(want);
  });
});

describe("editedCommand", () => {
  it.each([
    { editing: false, text: "rm -rf x", want: null },
    { editing: true, text: "  echo desde-ia \n", want: null },
    { editing: true, text: "echo otra", want: "echo otra" },
  ])("editing $editing with «$text» sends $want", ({ editing, text, want }) => {
    expect(editedCommand(editing, text, " echo desde-ia")).toBe(want);
  });
});

describe("dock paging", () => {
  it.each([
    { count: 3, size: 30, want: { shown: 3, k: 0, m: 0 } },
    { count: 31, size: 30, want: { shown: 30, k: 1, m: 1 } },
    { count: 100, size: 30, want: { shown: 30, k: 30, m: 70 } },
    { count: 100, size: 90, want: { shown: 90, k: 10, m: 10 } },
  ])("$count entries at page $size", ({ count, size, want }) => {
    expect(dockPage(count, size)).toEqual(want);
  });

  it("grows the page by whole steps until an old entry is shown", () => {
    expect(sizeToShow(100, 99, 30)).toBe(30);
    expect(sizeToShow(100, 70, 30)).toBe(30);
    expect(sizeToShow(100, 69, 30)).toBe(60);
    expect(sizeToShow(100, 0, 30)).toBe(120);
  });
});
