import { defineConfig, type Plugin } from "vite";
import preact from "@preact/preset-vite";
import { readFileSync } from "node:fs";

// The page names its version (the settings' footer) from its package record.
const version: string = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")).version;

// Markup is built with `createElement(type, props, ...children)` calls rather than the automatic
// runtime's `jsx(type, { ...props, children: [...] })`: the same elements, about 13 KB less script,
// since every element with children spells out `children:` otherwise. Types are still checked
// against the automatic runtime (tsconfig). The names are unlikely so that no local binding (an
// `h` parameter, say) can stand in for them. Never the development form: its `__source` and
// `__self` would be props of every element, which the page (and the tests) would set as
// attributes, again on every render.
const classicJsx: Plugin = {
  name: "tevask:classic-jsx",
  config: () => ({
    oxc: {
      jsx: { runtime: "classic", pragma: "__jsx", pragmaFrag: "__jsxFragment", development: false },
      jsxInject: `import { createElement as __jsx, Fragment as __jsxFragment } from "preact"`,
    },
  }),
};

export default defineConfig({
  // After the preset, whose own setting it replaces.
  plugins: [preact(), classicJsx],
  base: "/",
  define: { __TEVASK_VERSION__: JSON.stringify(version) },
  build: {
    // The page is embedded in the program: one module script, no preload shim that would need
    // an inline script, and no source maps in the table.
    modulePreload: false,
    sourcemap: false,
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    environment: "happy-dom",
    setupFiles: ["./src/lib/testing/setup.ts"],
    // A guard against a hang, not a measure of speed: tests of large inputs run on loaded machines.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
