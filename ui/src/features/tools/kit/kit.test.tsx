import { render } from "preact";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { settle, type FakeCore } from "../../../lib/testing/fakeCore";
import { clearPage, freshPage, show } from "../../../lib/testing/page";
import type { InspectResult } from "../../../lib/types";
import { NO_CONTEXT, ToolContextValue, type ToolContext, type ToolOperation } from "../operation";
import { CommandButton, ToolList } from "./controls";
import { fieldKey, forgetFields, recallField, rememberField, toolField } from "./fields";
import { InspectionList, PROGRESS_INTERVAL_MS } from "./inspection";
import { toolQuery } from "./query";
import { recipeForm, type RecipeSpec } from "./recipe";

let core: FakeCore;
let root: HTMLDivElement;

beforeEach(() => {
  ({ core, root } = freshPage());
  forgetFields();
});
afterEach(() => {
  vi.useRealTimers();
  clearPage(root, core);
});

function withContext(node: preact.ComponentChild, over: Partial<ToolContext> = {}) {
  return <ToolContextValue.Provider value={{ ...NO_CONTEXT, scope: "s", ...over }}>{node}</ToolContextValue.Provider>;
}

describe("remembered fields", () => {
  it("drops the field written longest ago when a 201st is written", () => {
    for (let i = 0; i < 200; i++) rememberField(fieldKey("s", `f${i}`), i);
    // Writing the first again makes it the newest.
    rememberField(fieldKey("s", "f0"), "again");
    rememberField(fieldKey("s", "f200"), 200);
    expect(recallField(fieldKey("s", "f1"))).toBeUndefined();
    expect(recallField(fieldKey("s", "f0"))).toEqual({ value: "again" });
    expect(recallField(fieldKey("s", "f2"))).toEqual({ value: 2 });
  });

  it("a form finds its field again for the same scope only, and a field only shown counts as written", async () => {
    function Form() {
      const [v, set] = toolField("name", "");
      return <input value={v} onInput={(e) => set(e.currentTarget.value)} />;
    }
    await show(withContext(<Form />), root);
    const input = root.querySelector("input")!;
    act(() => {
      input.value = "informe";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    render(null, root);
    await show(withContext(<Form />), root);
    expect(root.querySelector("input")!.value).toBe("informe");
    render(null, root);
    await show(withContext(<Form />, { scope: "other" }), root);
    expect(root.querySelector("input")!.value).toBe("");
    expect(recallField(fieldKey("other", "name"))).toEqual({ value: "" });
  });
});

describe("toolQuery", () => {
  it("sends one request for an input changed twice within its delay, and ignores the earlier reply", async () => {
    vi.useFakeTimers();
    const held = core.hold("tool_query");
    let setInput: (v: string) => void = () => {};
    const seen: unknown[] = [];
    function Probe() {
      const [input, set] = useState("a");
      setInput = set;
      const q = toolQuery<boolean>("/home/ana", "exists", input, true, 200);
      seen.push(q);
      return null;
    }
    await act(async () => render(withContext(<Probe />), root));
    act(() => setInput("ab"));
    act(() => setInput("abc"));
    await act(async () => {
      vi.advanceTimersByTime(199);
    });
    expect(core.callsOf("tool_query")).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    await act(async () => {
      await Promise.resolve();
    });
    expect(core.callsOf("tool_query").map((c) => c.args)).toEqual([{ folder: "/home/ana", kind: "exists", input: "abc" }]);
    expect(seen.at(-1)).toEqual({ loading: true });
    held[0].resolve(true);
    await act(async () => {
      await vi.runAllTimersAsync();
    });
    expect(seen.at(-1)).toEqual({ loading: false, value: true });
    // A disabled query is neither loading nor answered.
    act(() => setInput("abcd"));
    expect(seen.at(-1)).toEqual({ loading: true });
  });

  it("keeps the core's sentence when the query fails", async () => {
    core.on("tool_query", () => {
      throw "Revisa la carpeta y los parámetros.";
    });
    let last: unknown = null;
    function Probe() {
      last = toolQuery("/x", "exists", "y");
      return null;
    }
    await show(withContext(<Probe />), root);
    await settle();
    expect(last).toEqual({ loading: false, error: "Revisa la carpeta y los parámetros." });
  });
});

describe("ToolList", () => {
  it("shows 60 items at a time and says how many are left", async () => {
    const items = Array.from({ length: 125 }, (_, i) => `e${i}`);
    await show(<ToolList list={items} render={(x) => <li key={x}>{x}</li>} />, root);
    const more = () => root.querySelector<HTMLButtonElement>(".tool-list__more");
    const count = () => root.querySelectorAll("li").length;
    expect([count(), more()?.textContent]).toEqual([60, "Mostrar más · quedan 65"]);
    act(() => more()!.click());
    expect([count(), more()?.textContent]).toEqual([120, "Mostrar más · quedan 5"]);
    act(() => more()!.click());
    expect([count(), more()]).toEqual([125, null]);
    render(null, root);
    await show(<ToolList list={[]} render={() => null} />, root);
    expect(root.textContent).toBe("No hay elementos que mostrar.");
  });
});

describe("CommandButton", () => {
  const cases: [string, Partial<ToolOperation>, boolean, string | null][] = [
    ["an empty command", { command: "" }, false, null],
    ["exactly 4000 characters", { command: "x".repeat(4000) }, true, null],
    ["4000 characters counted as characters, not code units", { command: "😀".repeat(4000) }, true, null],
    ["4001 characters", { command: "x".repeat(4001) }, false, "El comando supera los 4000 caracteres"],
    ["4001 characters in a batch", { command: "x".repeat(4001), steps: [{ command: "true" }] }, true, null],
  ];
  it.each(cases)("%s", async (_name, op, enabled, title) => {
    const preview = vi.fn();
    await show(<CommandButton label="Hacer" command="" {...op} preview={preview} />, root);
    const b = root.querySelector("button")!;
    expect(b.disabled).toBe(!enabled);
    expect(b.getAttribute("title")).toBe(title);
    act(() => b.click());
    expect(preview).toHaveBeenCalledTimes(enabled ? 1 : 0);
    if (enabled) expect(preview.mock.calls[0][0]).toMatchObject({ label: "Hacer", command: op.command });
  });
});

describe("InspectionList", () => {
  const result = (rows: number): InspectResult => ({
    context: "",
    rows: Array.from({ length: rows }, (_, i) => ({ id: `/w/c${i}`, name: `c${i}`, detail: "Igual a a.txt", value: 10, bytes: null as unknown as number, state: "" })),
    omitted: 3,
  });
  const props = { tool: "modules", cwd: "/w", preview: () => {}, terminal: "t1", active: true };

  it("polls the scan's progress every 300 ms, shows it, and cancels the scan", async () => {
    vi.useFakeTimers();
    const scans = core.hold("tool_inspect");
    core.on("scan_progress", (args) => (args.cancel ? [42, 1024] : [7, 2048]));
    await act(async () => render(withContext(<InspectionList {...props} spec={{}} />), root));
    const id = core.callsOf("tool_inspect")[0].args.scanId as string;
    expect(core.callsOf("tool_inspect")[0].args).toEqual({ folder: "/w", kind: "modules", other: null, scanId: id });
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(root.textContent).toContain("Analizando…");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PROGRESS_INTERVAL_MS);
    });
    expect(core.callsOf("scan_progress").map((c) => c.args)).toEqual([{ id, cancel: false }]);
    expect(root.textContent).toContain("7 elementos · 2,0 KB leídos");
    act(() => [...root.querySelectorAll("button")].find((b) => b.textContent === "Cancelar análisis")!.click());
    await act(async () => {
      await Promise.resolve();
    });
    expect(core.callsOf("scan_progress").at(-1)?.args).toEqual({ id, cancel: true });
    scans[0].reject("Análisis cancelado.");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(PROGRESS_INTERVAL_MS * 3);
    });
    expect(root.querySelector("[role=alert]")?.textContent).toContain("Análisis cancelado.");
    // Polling stops with the scan.
    expect(core.callsOf("scan_progress")).toHaveLength(2);
  });

  it("cancels a scan still running when the form goes away", async () => {
    core.hold("tool_inspect");
    core.on("scan_progress", () => null);
    await show(withContext(<InspectionList {...props} spec={{}} />), root);
    const id = core.callsOf("tool_inspect")[0].args.scanId;
    render(null, root);
    await settle();
    expect(core.callsOf("scan_progress").map((c) => c.args)).toEqual([{ id, cancel: true }]);
  });

  it("counts, filters and tells what was left out", async () => {
    core.on("tool_inspect", () => result(5));
    await show(withContext(<InspectionList {...props} tool="duplicates" spec={{}} />), root);
    expect(root.querySelector(".tool-count")?.textContent).toBe("5 resultados");
    expect(root.textContent).toContain("Vista parcial · 3 elementos omitidos");
    expect(root.querySelector(".tool-row__detail")?.textContent).toBe("Igual a a.txt · 10 B");
    const filter = root.querySelector<HTMLInputElement>('input[aria-label="Filtrar resultados"]')!;
    act(() => {
      filter.value = "c3";
      filter.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle();
    expect(root.querySelector(".tool-count")?.textContent).toBe("1 resultado");
    act(() => {
      filter.value = "nada";
      filter.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle();
    expect(root.textContent).toContain("No hay coincidencias con estos filtros.");
  });
});

describe("RecipeTool", () => {
  const spec: RecipeSpec = {
    recipe: ({ values }) => ({
      fields: [{ label: "Nombre", hint: "x" }, { label: "Modo", options: ["uno", "dos"], key: "choice" }],
      actions: [
        { label: "Crear", command: values.text.trim() === "" ? "" : `make ${values.choice} ${values.text.trim()}` },
        { label: "Limpiar", command: "make clean", warning: "Se borrará." },
      ],
    }),
    target: ({ values }) => (values.text.trim() ? `/w/${values.text.trim()}` : null),
  };
  it("takes the first choice by default and blanks every command until the target is known not to exist", async () => {
    vi.useFakeTimers();
    const exists = core.hold("tool_query");
    const preview = vi.fn();
    const Form = recipeForm(spec);
    const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    await act(async () => render(withContext(<Form tool="demo" cwd="/w" preview={preview} terminal="t1" active />), root));
    const buttons = () => [...root.querySelectorAll<HTMLButtonElement>(".tool-actions button")];
    expect(buttons().map((b) => [b.textContent, b.disabled, b.className])).toEqual([
      ["Crear", true, "btn btn--primary"],
      ["Limpiar", false, "btn btn--danger"],
    ]);
    const input = root.querySelector<HTMLInputElement>(".tool-field input")!;
    act(() => {
      input.value = "web";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await flush();
    expect(core.callsOf("tool_query").map((c) => c.args)).toEqual([{ folder: "/w", kind: "exists", input: "/w/web" }]);
    expect(buttons().map((b) => b.disabled)).toEqual([true, true]);
    expect(root.textContent).toContain("Destino · /w/web");
    expect(root.textContent).toContain("Revisa los campos para preparar el comando.");
    exists[0].resolve(false);
    await flush();
    expect(buttons().map((b) => b.disabled)).toEqual([false, false]);
    act(() => buttons()[0].click());
    expect(preview.mock.calls[0][0]).toMatchObject({ label: "Crear", command: "make uno web", openPath: "/w/web" });
  });
});
