// The page's import rule as scripts/check-layers enforces it, run over small trees of modules.

import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { afterEach, describe, it } from "node:test";
import assert from "node:assert/strict";

const SCRIPT = resolve(import.meta.dirname, "../../scripts/check-layers");
let roots = [];

function check(files) {
  const root = mkdtempSync(join(tmpdir(), "tevask-layers-"));
  roots.push(root);
  for (const [path, text] of Object.entries(files)) {
    const full = join(root, "ui/src", path);
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, text);
  }
  const r = spawnSync("bash", [SCRIPT, root], { encoding: "utf8" });
  return { status: r.status, out: r.stdout + r.stderr };
}

afterEach(() => {
  for (const r of roots) rmSync(r, { recursive: true, force: true });
  roots = [];
});

const ground = {
  "lib/store/index.ts": "export const x = 1;\n",
  "primitives/index.ts": 'import { x } from "../lib/store";\nexport const y = x;\n',
  "theme/index.ts": 'import "../lib/store";\n',
};

describe("check-layers over the page", () => {
  it("passes features that stand on lib, primitives and theme, composed by the layout", () => {
    const r = check({
      ...ground,
      "features/palette/index.ts": 'import { x } from "../../lib/store";\nimport { y } from "../../primitives";\nexport const p = x + y;\n',
      "features/palette/view.tsx": 'import { p } from ".";\nimport "../../theme";\nexport const v = p;\n',
      "features/palette/view.test.tsx": 'import { t } from "../tools";\n',
      "views/layout/root.tsx": 'import { p } from "../../features/palette";\nimport { t } from "../../features/tools";\n',
      "features/tools/index.ts": "export const t = 2;\n",
      "main.tsx": 'import "./views/layout/root";\n',
    });
    assert.equal(r.out, "");
    assert.equal(r.status, 0);
  });

  const refused = [
    {
      name: "a feature importing another feature",
      files: { "features/palette/list.tsx": 'import {\n  t,\n} from "../tools/panel";\n', "features/tools/panel.tsx": "export const t = 1;\n" },
      says: "check-layers: ui/src/features/palette/list.tsx imports ui/src/features/tools/panel.tsx, another feature",
    },
    {
      name: "lib importing a view of the layout",
      files: { "lib/nav.ts": 'export { Root } from "../views/layout/root";\n', "views/layout/root.tsx": "export const Root = 1;\n" },
      says: "check-layers: ui/src/lib/nav.ts imports ui/src/views/layout/root.tsx, a view",
    },
    {
      name: "lib importing a feature, even lazily",
      files: { "lib/load.ts": 'export const load = () => import("../features/tools");\n', "features/tools/index.ts": "export const t = 1;\n" },
      says: "check-layers: ui/src/lib/load.ts imports ui/src/features/tools/index.ts, a feature",
    },
    {
      name: "a primitive importing a feature",
      files: { "primitives/menu.tsx": 'import { t } from "../features/tools";\n', "features/tools/index.ts": "export const t = 1;\n" },
      says: "check-layers: ui/src/primitives/menu.tsx imports ui/src/features/tools/index.ts, a feature",
    },
    {
      name: "a module outside every layer",
      files: { "views/old/card.tsx": "export const c = 1;\n" },
      says: "check-layers: ui/src/views/old/card.tsx is in no layer",
    },
  ];
  for (const c of refused) {
    it(`refuses ${c.name}`, () => {
      const r = check({ ...ground, ...c.files });
      assert.equal(r.out.trim(), c.says);
      assert.equal(r.status, 1);
    });
  }
});
