import { render } from "preact";
import { act } from "preact/test-utils";
import { useRef, useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Menu, Segmented, Select } from "./controls";
import { Icon, ICON_NAMES } from "./icons";
import { nextTrapFocus, trapStackDepth, useFocusTrap } from "./focus-trap";
import { stepEnabled, listKeyTarget } from "./roving";
import { clearPage, newRoot } from "../lib/testing/page";

let root: HTMLDivElement;
beforeEach(() => {
  root = newRoot();
});
afterEach(() => {
  clearPage(root);
});

const key = (target: Element, k: string, shift = false) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey: shift, bubbles: true, cancelable: true }));
  });
const frame = () => act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));

describe("stepping over disabled entries", () => {
  it.each([
    { name: "next, skipping a disabled one", disabled: [false, true, false], from: 0, step: 1, out: 2 },
    { name: "wraps forward", disabled: [false, false, false], from: 2, step: 1, out: 0 },
    { name: "wraps backward past a disabled one", disabled: [true, false, true], from: 1, step: -1, out: 1 },
    { name: "nothing enabled", disabled: [true, true], from: 0, step: 1, out: -1 },
  ] as const)("$name", ({ disabled, from, step, out }) => expect(stepEnabled(disabled, from, step)).toBe(out));

  it("Home and End reach the first and last enabled, Up from nothing goes to the end", () => {
    const d = [true, false, false, true];
    expect(listKeyTarget("Home", d, 2)).toBe(1);
    expect(listKeyTarget("End", d, 1)).toBe(2);
    expect(listKeyTarget("ArrowUp", d, -1)).toBe(2);
    expect(listKeyTarget("Enter", d, 1)).toBeNull();
  });

  it("Tab order inside a trap wraps and enters from outside at an end", () => {
    const l = ["a", "b", "c"];
    expect(nextTrapFocus(l, "c", false)).toBe("a");
    expect(nextTrapFocus(l, "a", true)).toBe("c");
    expect(nextTrapFocus(l, null, false)).toBe("a");
    expect(nextTrapFocus(l, null, true)).toBe("c");
    expect(nextTrapFocus([], null, false)).toBeNull();
  });
});

function Dialog({ name, onClose, children }: { name: string; onClose: () => void; children?: preact.ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(true, box, onClose);
  return (
    <div ref={box} role="dialog" aria-label={name}>
      <button>{name} uno</button>
      <button disabled>{name} apagado</button>
      <button tabIndex={-1}>{name} fuera</button>
      <button>{name} dos</button>
      {children}
    </div>
  );
}

function Nested() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button id="opener" onClick={() => setOuter(true)}>
        abrir
      </button>
      {outer && (
        <Dialog name="A" onClose={() => setOuter(false)}>
          <button id="open-inner" onClick={() => setInner(true)}>
            abrir B
          </button>
        </Dialog>
      )}
      {inner && <Dialog name="B" onClose={() => setInner(false)} />}
    </>
  );
}

describe("focus trap", () => {
  const byText = (t: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === t)!;

  it("nested dialogs: the top one takes the keys, closing gives them back, the last returns the focus", async () => {
    act(() => render(<Nested />, root));
    const opener = document.getElementById("opener")!;
    opener.focus();
    act(() => opener.click());
    await frame();
    expect(document.activeElement?.textContent).toBe("A uno");
    expect(trapStackDepth()).toBe(1);

    // Skips the disabled button and the one with tabindex −1, and wraps.
    key(document.activeElement!, "Tab");
    expect(document.activeElement?.textContent).toBe("A dos");
    key(document.activeElement!, "Tab");
    expect(document.activeElement?.textContent).toBe("abrir B");
    key(document.activeElement!, "Tab");
    expect(document.activeElement?.textContent).toBe("A uno");
    key(document.activeElement!, "Tab", true);
    expect(document.activeElement?.textContent).toBe("abrir B");

    act(() => byText("abrir B").click());
    await frame();
    expect(document.activeElement?.textContent).toBe("B uno");
    key(document.activeElement!, "Tab", true);
    expect(document.activeElement?.textContent).toBe("B dos");

    // Escape closes only the top dialog; the first one takes the keys again.
    key(document.activeElement!, "Escape");
    expect(document.querySelector('[aria-label="B"]')).toBeNull();
    expect(document.querySelector('[aria-label="A"]')).not.toBeNull();
    byText("A dos").focus();
    key(document.activeElement!, "Tab");
    expect(document.activeElement?.textContent).toBe("abrir B");

    key(document.activeElement!, "Escape");
    expect(document.querySelector('[aria-label="A"]')).toBeNull();
    expect(trapStackDepth()).toBe(0);
    expect(document.activeElement).toBe(opener);
  });

  it("a dialog that replaces another takes the focus, Escape from beneath it closes it, the focus goes back to the first opener", async () => {
    function Handover() {
      const [which, setWhich] = useState<"A" | "B" | null>(null);
      return (
        <>
          <button id="opener" onClick={() => setWhich("A")}>
            abrir
          </button>
          {/* A terminal stand-in: it swallows the keys it gets. */}
          <textarea id="beneath" onKeyDown={(e) => (e.stopPropagation(), e.preventDefault())} />
          {which === "A" && (
            <Dialog name="A" onClose={() => setWhich(null)}>
              <button onClick={() => setWhich("B")}>pasar a B</button>
            </Dialog>
          )}
          {which === "B" && <Dialog name="B" onClose={() => setWhich(null)} />}
        </>
      );
    }
    act(() => render(<Handover />, root));
    const opener = document.getElementById("opener")!;
    opener.focus();
    act(() => opener.click());
    await frame();
    act(() => byText("pasar a B").click());
    await frame();
    expect(document.activeElement?.textContent).toBe("B uno");
    expect(trapStackDepth()).toBe(1);

    // The focus wandered under the dialog: Tab brings it back, Escape still closes it.
    const beneath = document.getElementById("beneath")!;
    beneath.focus();
    key(beneath, "Tab");
    expect(document.activeElement?.textContent).toBe("B uno");
    beneath.focus();
    key(beneath, "Escape");
    expect(document.querySelector('[aria-label="B"]')).toBeNull();
    expect(trapStackDepth()).toBe(0);
    expect(document.activeElement).toBe(opener);
  });

  it("an Escape someone already handled does not close the dialog", async () => {
    const onClose = vi.fn();
    act(() => render(<Dialog name="C" onClose={onClose} />, root));
    await frame();
    const e = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    e.preventDefault();
    act(() => {
      document.activeElement!.dispatchEvent(e);
    });
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("Segmented", () => {
  function Host({ onChange }: { onChange?: (v: string) => void }) {
    const [v, setV] = useState("a");
    return (
      <Segmented
        label="Modo"
        value={v}
        onChange={(x) => {
          setV(x);
          onChange?.(x);
        }}
        options={[
          { value: "a", label: "Uno" },
          { value: "b", label: "Dos", disabled: true },
          { value: "c", label: "Tres", icon: "play" },
        ]}
      />
    );
  }

  it("keeps one tab stop on the choice, skips a disabled option with the arrows and wraps", () => {
    const seen: string[] = [];
    act(() => render(<Host onChange={(x) => seen.push(x)} />, root));
    const radios = () => [...root.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
    expect(radios().map((r) => r.tabIndex)).toEqual([0, -1, -1]);
    radios()[0].focus();
    key(radios()[0], "ArrowRight");
    expect(seen).toEqual(["c"]);
    expect(document.activeElement).toBe(radios()[2]);
    expect(radios().map((r) => r.tabIndex)).toEqual([-1, -1, 0]);
    key(radios()[2], "ArrowRight");
    expect(seen).toEqual(["c", "a"]);
    expect(root.querySelector<HTMLElement>('[role="radiogroup"]')!.style.getPropertyValue("--index")).toBe("0");
    // An option with an icon gives its label only to assistive technology.
    expect(radios()[2].getAttribute("aria-label")).toBe("Tres");
  });
});

describe("Menu", () => {
  it("asks inline before a confirmed item runs, and Cancelar goes back to the list", async () => {
    const run = vi.fn();
    const other = vi.fn();
    const onClose = vi.fn();
    const anchor = document.createElement("button");
    document.body.append(anchor);
    act(() =>
      render(
        <Menu
          anchor={anchor}
          label="Acciones"
          onClose={onClose}
          items={[
            { label: "Renombrar", run: other, disabled: true },
            { label: "Borrar sesión…", run, destructive: true, confirm: "¿Borrar esta sesión?" },
          ]}
        />,
        root,
      ),
    );
    const menu = document.querySelector('[role="menu"]')!;
    expect(document.activeElement?.textContent).toBe("Borrar sesión…");
    act(() => (document.activeElement as HTMLElement).click());
    expect(menu.textContent).toContain("¿Borrar esta sesión?");
    const buttons = () => [...menu.querySelectorAll("button")];
    expect(buttons().map((b) => b.textContent)).toEqual(["Borrar sesión", "Cancelar"]);
    act(() => buttons()[1].click());
    expect(run).not.toHaveBeenCalled();
    act(() => buttons()[1].click());
    act(() => buttons()[0].click());
    expect(onClose).toHaveBeenCalledWith(false);
    expect(run).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
  });

  it("Escape closes asking for the focus back, a press outside closes without", () => {
    const onClose = vi.fn();
    act(() => render(<Menu anchor={{ x: 10, y: 10 }} label="M" onClose={onClose} items={[{ label: "Uno", run: () => {} }]} />, root));
    key(document.activeElement!, "Escape");
    expect(onClose).toHaveBeenLastCalledWith(true);
    act(() => {
      document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(onClose).toHaveBeenLastCalledWith(false);
  });
});

describe("Select", () => {
  it("opens on the chosen option, moves with wrapping arrows, and gives the focus back", () => {
    const onChange = vi.fn();
    const onOpen = vi.fn();
    act(() =>
      render(
        <Select
          label="Tamaño"
          value="14"
          onChange={onChange}
          onOpen={onOpen}
          options={[
            { value: "12", label: "12 px" },
            { value: "14", label: "14 px", hint: "por defecto" },
            { value: "16", label: "16 px" },
          ]}
        />,
        root,
      ),
    );
    const button = root.querySelector<HTMLButtonElement>(".select")!;
    expect(button.getAttribute("aria-label")).toBe("Tamaño: 14 px");
    act(() => button.click());
    expect(onOpen).toHaveBeenCalledTimes(1);
    const options = () => [...document.querySelectorAll<HTMLButtonElement>('[role="option"]')];
    expect(document.activeElement).toBe(options()[1]);
    expect(options()[1].textContent).toContain("por defecto");
    key(document.activeElement!, "ArrowDown");
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(options()[0]);
    key(document.activeElement!, "End");
    expect(document.activeElement).toBe(options()[2]);
    key(document.activeElement!, "Escape");
    expect(options()).toHaveLength(0);
    expect(document.activeElement).toBe(button);
    expect(onChange).not.toHaveBeenCalled();

    act(() => button.click());
    act(() => options()[2].click());
    expect(onChange).toHaveBeenCalledWith("16");
    expect(options()).toHaveLength(0);
    expect(document.activeElement).toBe(button);
  });
});

describe("icons", () => {
  // The icons the views name beside the saved commands' own: each is its own drawing, never the
  // terminal one an unknown name falls back to.
  const named = [
    "folder", "star", "clock", "question", "alert", "check", "close", "stop", "chevronDown", "chevronRight", "back", "up", "plus", "split", "gear", "copy", "trash", "search",
    // The tools panel's categories, tools and size toggle.
    "archive", "pencil", "columns", "merge", "undo", "globe", "code", "box", "list", "plug", "chip", "disk", "key", "flow", "apps", "grid", "wrench", "bolt", "expand", "shrink",
  ];
  const drawing = (name: string) => {
    const root = newRoot();
    render(<Icon name={name} />, root);
    const d = [...root.querySelectorAll("path")].map((p) => p.getAttribute("d")).join(" ");
    render(null, root);
    root.remove();
    return d;
  };
  it("draws every icon the page names, and the terminal one for an unknown name", () => {
    const fallback = drawing("terminal");
    expect(drawing("no-such-icon")).toBe(fallback);
    for (const name of named) expect(ICON_NAMES.includes(name) && drawing(name) !== fallback, name).toBe(true);
    expect(new Set(named.map(drawing)).size).toBe(named.length);
  });
});
