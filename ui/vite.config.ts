import { defineConfig } from "vite";
import preact from "@preact/preset-vite";

export default defineConfig({
  plugins: [preact()],
  base: "/",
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
  },
});
