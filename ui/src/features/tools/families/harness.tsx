// What the family tests share: one form mounted in a panel context on a scripted core, and the
// pointer and keyboard a person would use on it.

import { render, type ComponentType } from "preact";
import { act } from "preact/test-utils";
import { vi } from "vitest";
import { loadSnapshot, type Notice } from "../../../lib/store";
import { emptySnapshot, type FakeCore } from "../../../lib/testing/fakeCore";
import { clearPage, freshPage } from "../../../lib/testing/page";
import type { AppStateSnapshot, Platform, ToolProcess } from "../../../lib/types";
import { forgetFields } from "../kit/fields";
import { NO_CONTEXT, ToolContextValue, type ToolContext, type ToolFormProps, type ToolOperation } from "../operation";

export const W = "/home/ana/web";

// A process as the core lists it; its start is its pid plus 1000 unless given.
export const proc = (pid: number, over: Partial<ToolProcess> = {}): ToolProcess => ({
  pid,
  parent: null,
  name: `p${pid}`,
  memory: 1000,
  cpu: "0",
  ports: [],
  started: String(1000 + pid),
  ...over,
});

export interface Mounted {
  core: FakeCore;
  root: HTMLDivElement;
  notices: Notice[];
  preview: ReturnType<typeof vi.fn<(op: ToolOperation) => void>>;
  // Re-renders the form with another context (a live activity, a refresh).
  update: (over: Partial<ToolContext>) => Promise<void>;
  unmount: () => void;
}

export function page(snapshot: Partial<AppStateSnapshot> = {}): { core: FakeCore; root: HTMLDivElement; notices: Notice[] } {
  const p = freshPage();
  forgetFields();
  vi.useFakeTimers();
  loadSnapshot(emptySnapshot({ folder: W, folders: [W], ...snapshot }));
  return p;
}

export const flush = (ms = 300) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

export async function mount(
  p: { core: FakeCore; root: HTMLDivElement; notices: Notice[] },
  Form: ComponentType<ToolFormProps>,
  tool: string,
  { platform = "linux" as Platform, terminal = "t1" as string | null, active = true, context = {} as Partial<ToolContext> } = {},
): Promise<Mounted> {
  const preview = vi.fn<(op: ToolOperation) => void>();
  let ctx: ToolContext = { ...NO_CONTEXT, scope: `scope-${tool}`, platform, folder: W, ...context };
  const draw = () =>
    render(
      <ToolContextValue.Provider value={ctx}>
        <Form tool={tool} cwd={W} preview={preview} terminal={terminal} active={active} />
      </ToolContextValue.Provider>,
      p.root,
    );
  await act(async () => draw());
  await flush();
  return {
    ...p,
    preview,
    update: async (over) => {
      ctx = { ...ctx, ...over };
      await act(async () => draw());
      await flush();
    },
    unmount: () => {
      vi.useRealTimers();
      clearPage(p.root, p.core);
    },
  };
}

export function buttonIn(root: HTMLElement, name: string): HTMLButtonElement {
  const b = [...root.querySelectorAll<HTMLButtonElement>("button")].find((x) => x.textContent?.trim() === name || x.getAttribute("aria-label") === name);
  if (!b) throw new Error(`no button «${name}»; text: ${root.textContent}`);
  return b;
}

export const hasButton = (root: HTMLElement, name: string) => [...root.querySelectorAll("button")].some((x) => x.textContent?.trim() === name);

export async function press(root: HTMLElement, name: string) {
  act(() => buttonIn(root, name).click());
  await flush();
}

// A text field or area found by its label or accessible name, typed into.
export async function type(root: HTMLElement, label: string, value: string) {
  const field =
    [...root.querySelectorAll<HTMLLabelElement>("label")].find((l) => l.querySelector(".tool-field__label")?.textContent === label)?.querySelector<HTMLInputElement | HTMLTextAreaElement>("input, textarea") ??
    root.querySelector<HTMLInputElement>(`input[aria-label="${label}"], textarea[aria-label="${label}"]`);
  if (!field) throw new Error(`no field «${label}»`);
  act(() => {
    field.value = value;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}

export async function choose(root: HTMLElement, label: string, value: string) {
  const select = [...root.querySelectorAll<HTMLLabelElement>("label")].find((l) => l.querySelector(".tool-field__label")?.textContent === label)?.querySelector("select");
  if (!select) throw new Error(`no select «${label}»`);
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await flush();
}

export function answerQueries(core: FakeCore, answers: Record<string, (input: string) => unknown>) {
  core.on("tool_query", (args) => {
    const answer = answers[args.kind as string];
    if (!answer) throw "Consulta desconocida.";
    return answer(args.input as string);
  });
}

