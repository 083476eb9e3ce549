import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { lazyView } from "./lazy-view";
import { resetStore, setState } from "./store";
import { deferred } from "./testing/fakeCore";

let root: HTMLElement;

beforeEach(() => {
  resetStore();
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
});

function Shown({ text }: { text: string }) {
  return <p>{text}</p>;
}

describe("a view loaded on first use", () => {
  it("loads only once wanted, draws when it arrives, and stays loaded", async () => {
    const loads: ReturnType<typeof deferred<typeof Shown>>[] = [];
    const View = lazyView(
      () => {
        const d = deferred<typeof Shown>();
        loads.push(d);
        return d.promise;
      },
      (s) => s.settingsOpen,
    );
    act(() => render(<View text="hola" />, root));
    expect(loads).toHaveLength(0);
    act(() => setState({ settingsOpen: true }));
    expect(loads).toHaveLength(1);
    expect(root.textContent).toBe("");
    // The view's own wait on the load was taken first, so it has drawn once this one is over.
    await act(async () => {
      loads[0].resolve(Shown);
      await View.preload();
    });
    expect(root.textContent).toBe("hola");
    act(() => setState({ settingsOpen: false }));
    act(() => setState({ settingsOpen: true }));
    expect(loads).toHaveLength(1);
  });

  it("asks again the next time it is wanted after a failed load", async () => {
    let calls = 0;
    const View = lazyView(
      () => (++calls === 1 ? Promise.reject(new Error("sin red")) : Promise.resolve(Shown)),
      (s) => s.settingsOpen,
    );
    act(() => render(<View text="hola" />, root));
    act(() => setState({ settingsOpen: true }));
    await act(() => View.preload().catch(() => {}));
    expect(root.textContent).toBe("");
    act(() => setState({ settingsOpen: false }));
    act(() => setState({ settingsOpen: true }));
    await act(() => View.preload());
    expect(calls).toBe(2);
    expect(root.textContent).toBe("hola");
  });
});
