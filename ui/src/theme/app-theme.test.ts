import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyAppTheme, armKeyboardMode, initAppearance, onAppThemeChange, resolveAppTheme, setAppTheme, themePreference, themeState } from "./app-theme";
import { applyUiFont, availableUiFonts, fontInstalled, preloadDefaultMono, setUiFont, uiFontPreference } from "./fonts";

import BOOT from "../../public/theme-boot.js?raw";

// A system colour scheme the test can switch, with change listeners like the real query.
function fakeSystem(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", (q: string) => (q === "(prefers-color-scheme: dark)" ? query : { matches: false, addEventListener() {} }));
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((l) => l());
    },
  };
}

function runBoot() {
  document.documentElement.removeAttribute("data-theme");
  new Function(BOOT)();
  return document.documentElement.getAttribute("data-theme");
}

beforeEach(() => {
  localStorage.clear();
  themeState.systemSubscribed = false;
  themeState.listeners.clear();
});
afterEach(() => {
  delete (document as { fonts?: unknown }).fonts;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the boot script and the theme module agree", () => {
  const stored = [null, "light", "dark", "system", "blue", "", "DARK", " dark"];
  for (const dark of [false, true]) {
    for (const value of stored) {
      it(`stored ${JSON.stringify(value)} with the system ${dark ? "dark" : "light"}`, () => {
        fakeSystem(dark);
        if (value !== null) localStorage.setItem("tevask-theme", value);
        const boot = runBoot();
        expect(boot).toBe(resolveAppTheme(themePreference()));
        const expected = value === "dark" || ((value === "system" || !["light", "dark"].includes(value ?? "")) && dark) ? "dark" : "light";
        expect(boot).toBe(expected);
      });
    }
  }

  it("storage that throws follows the system in both", () => {
    fakeSystem(true);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(runBoot()).toBe("dark");
    expect(themePreference()).toBe("system");
  });

  it("no colour-scheme query at all reads as light", () => {
    vi.stubGlobal("matchMedia", undefined);
    expect(runBoot()).toBe("light");
    expect(resolveAppTheme("system")).toBe("light");
  });
});

describe("following the system", () => {
  it("turns dark without reload while the choice is system, and not with light stored", () => {
    const system = fakeSystem(false);
    initAppearance();
    expect(document.documentElement.dataset.theme).toBe("light");
    system.set(true);
    expect(document.documentElement.dataset.theme).toBe("dark");

    setAppTheme("light");
    system.set(false);
    system.set(true);
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("subscribes to the system only once however often it starts", () => {
    fakeSystem(false);
    const add = vi.fn();
    vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: add }));
    initAppearance();
    initAppearance();
    expect(add).toHaveBeenCalledTimes(1);
  });

  it("tells listeners the effective mode on every apply, until they leave", () => {
    fakeSystem(true);
    const seen: string[] = [];
    const off = onAppThemeChange((m) => seen.push(m));
    applyAppTheme("system");
    applyAppTheme("light");
    off();
    applyAppTheme("dark");
    expect(seen).toEqual(["dark", "light"]);
  });

  it("keeps the choice when storage refuses the write", () => {
    fakeSystem(false);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    setAppTheme("dark");
    expect(document.documentElement.dataset.theme).toBe("dark");
  });
});

it("keyboard mode: Tab turns the focus rings on, a pointer press off, armed once", () => {
  armKeyboardMode();
  armKeyboardMode();
  const root = document.documentElement;
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }));
  expect(root.classList.contains("kbd")).toBe(true);
  window.dispatchEvent(new PointerEvent("pointerdown"));
  expect(root.classList.contains("kbd")).toBe(false);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
  expect(root.classList.contains("kbd")).toBe(false);
});

describe("interface font", () => {
  it("an unknown stored id is the system font, and the system font removes the inline stack", () => {
    localStorage.setItem("tevask-ui-font", "comic");
    expect(uiFontPreference()).toBe("system");
    applyUiFont("serif");
    expect(document.documentElement.style.getPropertyValue("--font")).toContain("ui-serif");
    applyUiFont("system");
    expect(document.documentElement.style.getPropertyValue("--font")).toBe("");
  });

  it("lists the rounded choice while it is current even with none of its fonts, and not after", () => {
    const none = () => false;
    localStorage.setItem("tevask-ui-font", "rounded");
    expect(availableUiFonts(none).map((f) => f.id)).toEqual(["system", "rounded", "serif", "mono"]);
    setUiFont("serif");
    expect(availableUiFonts(none).map((f) => f.id)).toEqual(["system", "serif", "mono"]);
    expect(availableUiFonts((n) => n === "Nunito").map((f) => f.id)).toContain("rounded");
  });
});

describe("fontInstalled", () => {
  // A canvas that draws with the first family it has, as a browser does: an installed face or the
  // generic family after it.
  function fakeCanvas(installed: string[]) {
    const real = document.createElement.bind(document);
    vi.spyOn(document, "createElement").mockImplementation(((tag: string) => {
      if (tag !== "canvas") return real(tag);
      const ctx = {
        font: "",
        measureText() {
          const generic: Record<string, number> = { monospace: 300, serif: 310, "sans-serif": 320 };
          const families = this.font.replace(/^32px /, "").split(", ").map((f) => f.replace(/"/g, ""));
          const used = families.find((f) => installed.includes(f) || f in generic)!;
          return { width: installed.includes(used) ? 500 : generic[used] };
        },
      };
      return { getContext: () => ctx } as unknown as HTMLCanvasElement;
    }) as typeof document.createElement);
  }

  it("is installed when the named face changes a generic family's width", () => {
    fakeCanvas(["Nunito"]);
    expect(fontInstalled("Nunito")).toBe(true);
    expect(fontInstalled("Varela Round")).toBe(false);
  });

  it("without a 2D canvas, or for a name that is no font name, the answer is no", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    expect(fontInstalled("Nunito")).toBe(false);
    fakeCanvas(['x", serif']);
    expect(fontInstalled('x", serif')).toBe(false);
  });
});

describe("terminal font preload", () => {
  it("gives up after 1500 ms when the face never loads", async () => {
    vi.useFakeTimers();
    const load = vi.fn(() => new Promise<never>(() => {}));
    Object.defineProperty(document, "fonts", { configurable: true, value: { load, check: () => false } });
    let done = false;
    void preloadDefaultMono().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(1499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(load).toHaveBeenCalledWith('400 13px "Cascadia Mono"');
    expect(load).toHaveBeenCalledWith('700 13px "Cascadia Mono"');
    vi.useRealTimers();
  });

  it("a face that fails to load counts as loaded at once", async () => {
    Object.defineProperty(document, "fonts", { configurable: true, value: { load: () => Promise.reject(new Error("404")) } });
    await expect(preloadDefaultMono(60_000)).resolves.toBeUndefined();
  });
});
