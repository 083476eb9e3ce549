import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { folderMetaOf } from "../selectors";
import { resetStore, setState, useStore, type PageState } from ".";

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

function mount<T>(selector: (s: PageState) => T) {
  const seen: T[] = [];
  function View() {
    const v = useStore(selector);
    seen.push(v);
    return <span>{String(v)}</span>;
  }
  act(() => render(<View />, root));
  return seen;
}

describe("useStore", () => {
  it("renders again only when the selected value changes", () => {
    const seen = mount((s) => s.folder);
    act(() => setState({ zen: true }));
    act(() => setState({ folder: "/a" }));
    act(() => setState({ paletteOpen: true }));
    expect(seen).toEqual([null, "/a"]);
    expect(root.textContent).toBe("/a");
  });

  it("keeps the shared empty record for folders without a look, so no render loops", () => {
    const seen = mount((s) => folderMetaOf(s, s.folder));
    act(() => setState({ folder: "/a" }));
    act(() => setState({ folder: "/b" }));
    expect(seen).toHaveLength(1);
    act(() => setState({ folderMeta: { "/b": { alias: "B" } } }));
    expect(seen).toHaveLength(2);
  });

  it("stops listening once the view is gone", () => {
    const seen = mount((s) => s.folder);
    act(() => render(null, root));
    act(() => setState({ folder: "/x" }));
    expect(seen).toEqual([null]);
  });
});
