// The import-rule checker on a tiny tree: each forbidden import is reported, allowed ones are not.
// Run: node --test scripts/check-imports.test.mjs
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { checkImports } from "./check-imports.mjs";

function tree(files) {
  const root = mkdtempSync(join(tmpdir(), "check-imports-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

const CLEAN = {
  "main.ts": 'import { startApp } from "./shell/app";\n',
  "protocol/store.ts": "export const store = 1;\n",
  "kit/feature.ts": 'import type { store } from "../protocol/store";\n',
  "shell/app.ts": 'import { Dash } from "../dashboard/index";\nimport { Shell } from "./shell";\n',
  "shell/shell.ts": 'import type { Feature } from "../kit/feature";\n',
  "shell/host.ts": "window.zelkHost;\n",
  "dashboard/index.ts": 'import type { Feature } from "../kit/feature";\nimport { grid } from "./grid";\n',
  "dashboard/grid.ts": 'import { store } from "../protocol/store";\nexport const grid = 1;\n',
  "test/anything.test.ts": 'import { Dash } from "../dashboard/index";\nwindow.zelkHost;\n',
};

test("a tree that keeps the rules passes", (t) => {
  const root = tree(CLEAN);
  t.after(() => rmSync(root, { recursive: true }));
  assert.deepEqual(checkImports(root), []);
});

test("each broken rule is reported", (t) => {
  const cases = [
    ["protocol/parse.ts", 'import { x } from "../kit/feature";', "protocol/parse.ts imports kit/feature.ts"],
    ["kit/dom.ts", 'import { Shell } from "../shell/shell";', "kit/dom.ts imports shell/shell.ts"],
    ["shell/render.ts", 'import { Dash } from "../dashboard/index";', "shell/render.ts imports dashboard/index.ts"],
    ["inspect/index.ts", 'import { grid } from "../dashboard/grid";', "inspect/index.ts imports dashboard/grid.ts"],
    ["inspect/view.ts", 'export { Shell } from "../shell/shell";', "inspect/view.ts imports shell/shell.ts"],
    ["main.ts", 'import { Dash } from "./dashboard/index";', "main.ts imports dashboard/index.ts"],
    ["dashboard/host.ts", "const h = window.zelkHost;", "dashboard/host.ts mentions zelkHost"],
    ["protocol/store.ts", 'const order = ["dashboard"];', 'protocol/store.ts names the feature "dashboard"'],
    [
      "dashboard/grid.ts",
      "let cache = null;\nexport const grid = 1;",
      'dashboard/grid.ts keeps "cache" at module level',
    ],
    ["kit/feature.ts", "export let current = 0;", 'kit/feature.ts keeps "current" at module level'],
    [
      "dashboard/grid.ts",
      'import { Dash } from "./index";',
      "import cycle: dashboard/grid.ts → dashboard/index.ts → dashboard/grid.ts",
    ],
  ];
  for (const [path, text, expected] of cases) {
    const root = tree({ ...CLEAN, [path]: text });
    t.after(() => rmSync(root, { recursive: true }));
    const problems = checkImports(root);
    assert.equal(problems.length, 1, `${path}: ${problems.join("; ")}`);
    assert.ok(problems[0].startsWith(expected), problems[0]);
  }
});
