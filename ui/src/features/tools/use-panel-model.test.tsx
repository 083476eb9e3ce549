import { render } from "preact";
import { afterEach, expect, it } from "vitest";
import { settle } from "../../lib/testing/fakeCore";
import { ToolsPanelModel } from "./panel-model";
import { usePanelModel } from "./use-panel-model";

let root: HTMLDivElement;
afterEach(() => {
  render(null, root);
  root.remove();
});

it("a change made after the first draw but before its effects ran is drawn", async () => {
  root = document.body.appendChild(document.createElement("div"));
  let model: ToolsPanelModel | null = null;
  function Probe() {
    const m = usePanelModel(() => new ToolsPanelModel({ folder: "/w", cwd: "/w", terminal: null }));
    model = m;
    return <p>{m.state.open ?? "none"}</p>;
  }
  // Without act(): the effects wait for a frame, as they do on a loaded machine.
  render(<Probe />, root);
  expect(root.textContent).toBe("none");
  model!.openTool("zip");
  await settle();
  expect(root.textContent).toBe("zip");
});
