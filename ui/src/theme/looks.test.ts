import { describe, expect, it } from "vitest";
import { DARK_TERMINAL, LIGHT_TERMINAL, SESSION_THEMES, SESSION_THEME_IDS, THEME_CHOICES } from "./palettes";
import { lookStyle, normalizeThemeId, resolveLook, terminalTheme, withAlpha, type ResolvedLook } from "./looks";
import { MONO_FALLBACK } from "./fonts";

const look = (over: Partial<ResolvedLook> = {}): ResolvedLook => ({ color: null, theme: null, monoFont: null, fontSize: null, ...over });

describe("resolveLook", () => {
  const cases: { name: string; meta: object | null; general: object | null; theme: string | null }[] = [
    { name: "a folder on the app's colours ignores the general theme", meta: { theme: "app" }, general: { theme: "nord" }, theme: null },
    { name: "a folder without a theme follows the general one", meta: {}, general: { theme: "nord" }, theme: "nord" },
    { name: "a legacy folder theme reads as today's", meta: { theme: "midnight" }, general: { theme: "nord" }, theme: "tokyo-night" },
    { name: "an unknown folder theme falls back to the general one", meta: { theme: "blue" }, general: { theme: "dracula" }, theme: "dracula" },
    { name: "an unknown general theme is no theme", meta: null, general: { theme: "sepia" }, theme: null },
    { name: "a legacy general theme reads as today's", meta: null, general: { theme: "paper" }, theme: "solarized-light" },
    { name: "an empty id is no theme", meta: { theme: "" }, general: { theme: "" }, theme: null },
    { name: "inherited object keys are not themes", meta: { theme: "constructor" }, general: { theme: "toString" }, theme: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(resolveLook(c.meta as never, c.general as never).theme).toBe(c.theme);
    });
  }

  it("takes the font and size from the general look only, the colour from the folder", () => {
    const r = resolveLook({ color: "teal", theme: "app", monoFont: "Hack", fontSize: 20 } as never, { monoFont: "Fira Code", fontSize: 15 });
    expect(r).toEqual({ color: "teal", theme: null, monoFont: "Fira Code", fontSize: 15 });
  });

  it("every legacy id lands on a current theme", () => {
    for (const id of ["graphite", "midnight", "ocean", "forest", "wine", "phosphor", "amber", "paper", "mist", "dark-plus", "light-plus", "github-dark", "night-owl", "monokai"]) {
      expect(SESSION_THEMES[normalizeThemeId(id)!], id).toBeDefined();
    }
  });
});

describe("lookStyle", () => {
  it("sets the size only when it is not the default 13", () => {
    expect(lookStyle(look({ fontSize: 13 }))).not.toHaveProperty("--mono-size");
    expect(lookStyle(look({ fontSize: 15 }))["--mono-size"]).toBe("15px");
    expect(lookStyle(look())).toEqual({});
  });

  it("derives a dark theme's tokens from its colours", () => {
    const s = lookStyle(look({ theme: "dracula" }));
    expect(s["--bg"]).toBe("#21222c");
    expect(s["--card-group"]).toBe("#282a36");
    expect(s["--thumb"]).toBe("rgba(248, 248, 242, 0.24)");
    expect(s["--sep"]).toBe("rgba(248, 248, 242, 0.2)");
    expect(s["--red-text"]).toBe("#ff453a");
    expect(s["color-scheme"]).toBe("dark");
  });

  it("derives a light theme's tokens from its colours", () => {
    const s = lookStyle(look({ theme: "github-light" }));
    expect(s["--card-group"]).toBe("#f6f8fa");
    expect(s["--thumb"]).toBe("#fff");
    expect(s["--sep"]).toBe("rgba(31, 35, 40, 0.22)");
    expect(s["--fill-4"]).toBe("rgba(31, 35, 40, 0.06)");
    expect(s["--red-text"]).toBe("#d70015");
    expect(s["color-scheme"]).toBe("light");
  });

  it("quotes a chosen terminal font before the fallback stack", () => {
    expect(lookStyle(look({ monoFont: "JetBrains Mono" }))["--mono"]).toBe(`"JetBrains Mono", ${MONO_FALLBACK}`);
  });

  it("never puts a font name that could break out of its quotes into the style", () => {
    for (const bad of ['Evil"; background: url(x)', "a\\\"b", "x}", "Font\nName"]) {
      expect(lookStyle(look({ monoFont: bad }))["--mono"]).toBe(MONO_FALLBACK);
    }
  });
});

describe("withAlpha", () => {
  it.each([
    ["#ffffff", 0.5, "rgba(255, 255, 255, 0.5)"],
    ["#0A84FF", 0.2, "rgba(10, 132, 255, 0.2)"],
    ["#fff", 0.3, "#fff"],
  ])("%s at %s", (colour, a, out) => expect(withAlpha(colour, a)).toBe(out));
});

describe("terminalTheme", () => {
  it("follows the app mode without a theme", () => {
    expect(terminalTheme(look(), "dark")).toBe(DARK_TERMINAL);
    expect(terminalTheme(look(), "light")).toBe(LIGHT_TERMINAL);
  });

  it("ignores the app mode with a theme and sits on the theme's code colour", () => {
    const p = terminalTheme(look({ theme: "nord" }), "light");
    expect(p).toEqual(terminalTheme(look({ theme: "nord" }), "dark"));
    expect(p.background).toBe("#2e3440");
    expect(p.cursorAccent).toBe("#2e3440");
    expect(p.selectionBackground).toBe("#434c5ecc");
    expect(p.brightCyan).toBe("#8fbcbb");
  });

  it("a light theme shares solarized's sixteen colours but keeps its own surfaces", () => {
    const light = terminalTheme(look({ theme: "solarized-light" }), "dark");
    const dark = terminalTheme(look({ theme: "solarized-dark" }), "dark");
    expect(light.red).toBe(dark.red);
    expect(light.brightWhite).toBe("#fdf6e3");
    expect(light.background).toBe("#fdf6e3");
    expect(light.foreground).toBe("#657b83");
  });
});

it("theme choices start with the app's own and list the eleven themes with five-colour swatches", () => {
  expect(THEME_CHOICES.map((c) => c.id)).toEqual(["app", ...SESSION_THEME_IDS]);
  expect(SESSION_THEME_IDS).toHaveLength(11);
  expect(THEME_CHOICES[0]).toMatchObject({ name: "Tevask", swatch: [] });
  expect(THEME_CHOICES.find((c) => c.id === "dracula")!.swatch).toEqual(["#ff5555", "#50fa7b", "#f1fa8c", "#bd93f9", "#ff79c6"]);
});
