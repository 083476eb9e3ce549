import { describe, expect, it } from "vitest";
import { drawWithWebgl } from "./widget";

// A stand-in for the GPU addon: it records what the widget does with it.
function fakeAddon() {
  const made: { disposed: boolean; lose: () => void }[] = [];
  class WebglAddon {
    disposed = false;
    lose = () => {};
    constructor() {
      made.push(this);
    }
    onContextLoss(listener: () => void) {
      this.lose = listener;
      return { dispose() {} };
    }
    dispose() {
      this.disposed = true;
    }
  }
  return { made, load: () => Promise.resolve({ WebglAddon }) as never };
}

describe("the widget's GPU renderer", () => {
  it("is loaded into the widget, and disposed when its context is lost so the DOM draws again", async () => {
    const { made, load } = fakeAddon();
    const loaded: unknown[] = [];
    await drawWithWebgl({ loadAddon: (a) => void loaded.push(a) }, () => false, load);
    expect(loaded).toEqual([made[0]]);
    expect(made[0].disposed).toBe(false);
    made[0].lose();
    expect(made[0].disposed).toBe(true);
  });

  it.each([
    // The addon throws from its activation when the page gives it no WebGL2 context.
    ["the page has no WebGL", fakeAddon().load, () => false, true],
    ["its code fails to load", () => Promise.reject(new Error("gone")) as never, () => false, false],
    ["the widget is gone before it loads", fakeAddon().load, () => true, false],
  ])("leaves the DOM renderer when %s", async (_, load, gone, refused) => {
    const loaded: unknown[] = [];
    const loadAddon = (a: unknown) => {
      if (refused) throw new Error("WebGL2 not supported");
      loaded.push(a);
    };
    await expect(drawWithWebgl({ loadAddon }, gone, load)).resolves.toBeUndefined();
    expect(loaded).toEqual([]);
  });
});
