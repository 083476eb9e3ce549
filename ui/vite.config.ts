import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import { readFileSync } from "node:fs";

// The page names its version (the settings' footer) from its package record.
const version: string = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")).version;

export default defineConfig({
  plugins: [preact()],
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
    // A guard against a hang, not a measure of speed: tests of large inputs run on loaded machines.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
