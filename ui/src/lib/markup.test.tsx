// The page's markup as the build emits it (see vite.config.ts): elements carry only the attributes
// written, keys and refs stay out of the DOM, and drawing the same thing again changes nothing.
import { render, type ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
});

function Box({ title, children }: { title: string; children?: ComponentChildren }) {
  const ref = useRef<HTMLElement>(null);
  return (
    <section ref={ref} class="box" aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

function Page({ items }: { items: string[] }) {
  return (
    <>
      <Box title="Lista">
        <ul>
          {items.map((i) => (
            <li key={i}>{i}</li>
          ))}
        </ul>
        <p>
          fin <b>{items.length}</b>
        </p>
      </Box>
      <hr />
    </>
  );
}

describe("the page's markup", () => {
  it("holds only the attributes written, and keys move nodes instead of drawing them again", () => {
    act(() => render(<Page items={["a", "b", "c"]} />, root));
    expect(root.innerHTML).toBe(
      '<section class="box" aria-label="Lista"><h3>Lista</h3><ul><li>a</li><li>b</li><li>c</li></ul><p>fin <b>3</b></p></section><hr>',
    );

    const drawn = [...root.querySelectorAll("li")];
    const watch = new MutationObserver(() => {});
    watch.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
    act(() => render(<Page items={["a", "b", "c"]} />, root));
    expect(watch.takeRecords()).toEqual([]);

    act(() => render(<Page items={["c", "a", "b"]} />, root));
    // The same nodes, moved: which of the first drawing each row now is.
    expect([...root.querySelectorAll("li")].map((li) => drawn.indexOf(li))).toEqual([2, 0, 1]);
    watch.disconnect();
  });
});
