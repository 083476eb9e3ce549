// What a component test sets up around each case: a clean store and storage, the scripted core,
// notices caught in a list, and a root in the document to render into; and the teardown that
// unmounts before the core goes, so no effect of the last render calls a core that is gone.

import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { resetActions } from "../actions";
import { setNoticeSink } from "../notices";
import { resetStore, type Notice } from "../store";
import { FakeCore, settle } from "./fakeCore";

export interface Page {
  core: FakeCore;
  root: HTMLDivElement;
  notices: Notice[];
}

export interface PageOptions {
  // Resets the actions' own state: their sequence counters and the restores in flight.
  actions?: boolean;
  // Catches notices in `notices` instead of leaving them to the store's own sink.
  notices?: boolean;
}

export function newRoot(): HTMLDivElement {
  const root = document.createElement("div");
  document.body.append(root);
  return root;
}

export function freshPage({ actions = true, notices: catchNotices = true }: PageOptions = {}): Page {
  localStorage.clear();
  resetStore();
  if (actions) resetActions();
  const core = new FakeCore().install();
  const notices: Notice[] = [];
  if (catchNotices) setNoticeSink((n) => notices.push(n));
  return { core, root: newRoot(), notices };
}

// Unmounts what the case rendered, then empties the document and uninstalls the core.
export function clearPage(root: HTMLElement, core?: FakeCore): void {
  act(() => render(null, root));
  root.remove();
  document.body.replaceChildren();
  core?.uninstall();
}

// Renders `node` into `root` and lets the effects and answers it started settle.
export async function show(node: ComponentChild, root: HTMLElement): Promise<void> {
  act(() => render(node, root));
  await settle();
}

// Clicks an element and lets what it started settle.
export async function click(el: Element | null | undefined): Promise<void> {
  if (!el) throw new Error("nothing to click");
  await act(async () => {
    (el as HTMLElement).click();
    await settle();
  });
}

// Types a whole value into a field, as one input event.
export async function typeInto(input: HTMLInputElement | null | undefined, value: string): Promise<void> {
  if (!input) throw new Error("no field");
  await act(async () => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await settle();
  });
}
