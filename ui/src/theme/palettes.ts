// The session themes and the terminal palettes. Colours are data, never built from outside input:
// a stored theme id only ever selects one of these records.

export const ANSI_NAMES = [
  "black",
  "red",
  "green",
  "yellow",
  "blue",
  "magenta",
  "cyan",
  "white",
  "brightBlack",
  "brightRed",
  "brightGreen",
  "brightYellow",
  "brightBlue",
  "brightMagenta",
  "brightCyan",
  "brightWhite",
] as const;

export type AnsiName = (typeof ANSI_NAMES)[number];

export type TerminalPalette = {
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
} & Record<AnsiName, string>;

export interface SessionTheme {
  id: string;
  name: string;
  dark: boolean;
  bg: string;
  surface: string;
  code: string;
  label: string;
  tint: string;
  foreground: string;
  cursor: string;
  selection: string;
  ansi: readonly string[];
}

function ansi(normal: string, bright: string): string[] {
  return [...normal.split(" "), ...bright.split(" ")];
}

const SOLARIZED = ansi(
  "#073642 #dc322f #859900 #b58900 #268bd2 #d33682 #2aa198 #eee8d5",
  "#586e75 #dc322f #859900 #b58900 #268bd2 #d33682 #2aa198 #fdf6e3",
);

type Row = [string, string, boolean, string, string, string, string, string, string, string, string, readonly string[]];

const ROWS: Row[] = [
  ["dark-modern", "VS Code", true, "#181818", "#2b2b2b", "#1f1f1f", "#cccccc", "#0078d4", "#cccccc", "#aeafad", "#264f78",
    ansi("#000000 #cd3131 #0dbc79 #e5e510 #2472c8 #bc3fbc #11a8cd #e5e5e5", "#666666 #f14c4c #23d18b #f5f543 #3b8eea #d670d6 #29b8db #e5e5e5")],
  ["solarized-dark", "Solarized Dark", true, "#00212b", "#003847", "#002b36", "#93a1a1", "#268bd2", "#839496", "#d30102", "#274642", SOLARIZED],
  ["solarized-light", "Solarized Light", false, "#eee8d5", "#fdf6e3", "#fdf6e3", "#586e75", "#b58900", "#657b83", "#657b83", "#eee8d5", SOLARIZED],
  ["dracula", "Dracula", true, "#21222c", "#343746", "#282a36", "#f8f8f2", "#bd93f9", "#f8f8f2", "#f8f8f0", "#44475a",
    ansi("#21222c #ff5555 #50fa7b #f1fa8c #bd93f9 #ff79c6 #8be9fd #f8f8f2", "#6272a4 #ff6e6e #69ff94 #ffffa5 #d6acff #ff92df #a4ffff #ffffff")],
  ["one-dark-pro", "One Dark Pro", true, "#21252b", "#2c313a", "#282c34", "#abb2bf", "#61afef", "#abb2bf", "#528bff", "#67769660",
    ansi("#3f4451 #e05561 #8cc265 #d18f52 #4aa5f0 #c162de #42b3c2 #d7dae0", "#4f5666 #ff616e #a5e075 #f0a45d #4dc4ff #de73ff #4cd1e0 #e6e6e6")],
  ["github-light", "GitHub Light", false, "#f6f8fa", "#ffffff", "#ffffff", "#1f2328", "#0969da", "#1f2328", "#0969da", "#0969da33",
    ansi("#24292f #cf222e #116329 #4d2d00 #0969da #8250df #1b7c83 #6e7781", "#57606a #a40e26 #1a7f37 #633c01 #218bff #a475f9 #3192aa #8c959f")],
  ["nord", "Nord", true, "#272c36", "#3b4252", "#2e3440", "#d8dee9", "#88c0d0", "#d8dee9", "#d8dee9", "#434c5ecc",
    ansi("#3b4252 #bf616a #a3be8c #ebcb8b #81a1c1 #b48ead #88c0d0 #e5e9f0", "#616e88 #bf616a #a3be8c #ebcb8b #81a1c1 #b48ead #8fbcbb #eceff4")],
  ["tokyo-night", "Tokyo Night", true, "#16161e", "#24283b", "#1a1b26", "#a9b1d6", "#7aa2f7", "#a9b1d6", "#c0caf5", "#515c7e4d",
    ansi("#363b54 #f7768e #73daca #e0af68 #7aa2f7 #bb9af7 #7dcfff #787c99", "#565f89 #f7768e #73daca #e0af68 #7aa2f7 #bb9af7 #7dcfff #acb0d0")],
  ["gruvbox-dark", "Gruvbox Dark", true, "#1d2021", "#3c3836", "#282828", "#ebdbb2", "#fe8019", "#ebdbb2", "#ebdbb2", "#504945",
    ansi("#282828 #cc241d #98971a #d79921 #458588 #b16286 #689d6a #a89984", "#928374 #fb4934 #b8bb26 #fabd2f #83a598 #d3869b #8ec07c #ebdbb2")],
  ["catppuccin-mocha", "Catppuccin Mocha", true, "#181825", "#313244", "#1e1e2e", "#cdd6f4", "#cba6f7", "#cdd6f4", "#f5e0dc", "#585b7066",
    ansi("#45475a #f38ba8 #a6e3a1 #f9e2af #89b4fa #f5c2e7 #94e2d5 #bac2de", "#585b70 #f38ba8 #a6e3a1 #f9e2af #89b4fa #f5c2e7 #94e2d5 #a6adc8")],
  ["catppuccin-latte", "Catppuccin Latte", false, "#e6e9ef", "#eff1f5", "#eff1f5", "#4c4f69", "#8839ef", "#4c4f69", "#dc8a78", "#acb0be66",
    ansi("#5c5f77 #d20f39 #40a02b #df8e1d #1e66f5 #ea76cb #179299 #acb0be", "#6c6f85 #d20f39 #40a02b #df8e1d #1e66f5 #ea76cb #179299 #bcc0cc")],
];

export const SESSION_THEMES: Readonly<Record<string, SessionTheme>> = Object.freeze(
  Object.fromEntries(
    ROWS.map(([id, name, dark, bg, surface, code, label, tint, foreground, cursor, selection, colours]) => [
      id,
      Object.freeze({ id, name, dark, bg, surface, code, label, tint, foreground, cursor, selection, ansi: Object.freeze(colours) }),
    ]),
  ),
);

// The order pickers show; object key order is insertion order, but say it once.
export const SESSION_THEME_IDS: readonly string[] = ROWS.map((r) => r[0]);

// Ids written by older settings, read as today's themes.
export const LEGACY_THEME_IDS: Readonly<Record<string, string>> = Object.freeze({
  graphite: "dark-modern",
  midnight: "tokyo-night",
  ocean: "tokyo-night",
  forest: "gruvbox-dark",
  wine: "dracula",
  phosphor: "dark-modern",
  amber: "gruvbox-dark",
  paper: "solarized-light",
  mist: "github-light",
  "dark-plus": "dark-modern",
  "light-plus": "github-light",
  "github-dark": "dark-modern",
  "night-owl": "tokyo-night",
  monokai: "gruvbox-dark",
});

function palette(base: Omit<TerminalPalette, AnsiName>, normal: string, bright: string): TerminalPalette {
  const colours = ansi(normal, bright);
  const out = { ...base } as TerminalPalette;
  ANSI_NAMES.forEach((name, i) => (out[name] = colours[i]));
  return Object.freeze(out);
}

export const DARK_TERMINAL: TerminalPalette = palette(
  { background: "#111316", foreground: "#f2f2f7", cursor: "#bf5af2", cursorAccent: "#111316", selectionBackground: "#0a84ff55" },
  "#3a3a3c #ff453a #30d158 #ffd60a #0a84ff #bf5af2 #64d2ff #e5e5ea",
  "#8e8e93 #ff6961 #4cd964 #ffe066 #409cff #da8fff #70d7ff #ffffff",
);

export const LIGHT_TERMINAL: TerminalPalette = palette(
  { background: "#ffffff", foreground: "#1c1c1e", cursor: "#af52de", cursorAccent: "#ffffff", selectionBackground: "#007aff33" },
  "#1c1c1e #d70015 #248a3d #a05a00 #0040dd #8944ab #0071a4 #8e8e93",
  "#636366 #ff3b30 #34c759 #c93400 #007aff #af52de #32ade6 #3a3a3c",
);

export interface ThemeChoice {
  id: string;
  name: string;
  dark?: boolean;
  code?: string;
  label?: string;
  swatch: readonly string[];
}

// "app" first: the product's own colours, then every session theme with a five-colour swatch
// (red, green, yellow, blue, magenta).
export const THEME_CHOICES: readonly ThemeChoice[] = Object.freeze([
  { id: "app", name: "Tevask", swatch: [] },
  ...SESSION_THEME_IDS.map((id) => {
    const t = SESSION_THEMES[id];
    return { id, name: t.name, dark: t.dark, code: t.code, label: t.label, swatch: [1, 2, 3, 4, 5].map((i) => t.ansi[i]) };
  }),
]);
