// How the process starts: the argument rule and a window that cannot be built.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import { binary } from "./lib/app.mjs";

// Without a display the desktop application cannot be built, which tells the two modes apart.
function runWithoutDisplay(args) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return spawnSync(binary, args, { env, encoding: "utf8", timeout: 20000 });
}

test("words that do not select the probe start the desktop application", () => {
  for (const args of [[], ["--probe"], ["word", "--probe", "/dev/null"], ["--PROBE", "/dev/null"]]) {
    const run = runWithoutDisplay(args);
    assert.equal(run.status, 101, `${args.join(" ")}: ${run.stderr}`);
    assert.match(run.stderr, /^ZelkOBD could not start: .+\n$/);
    assert.equal(run.stdout, "");
  }
});

test("--probe with a path runs the probe and ignores later words", () => {
  const run = runWithoutDisplay(["--probe", "/dev/zelk-no-such-port", "extra"]);
  assert.equal(run.status, 1);
  assert.match(run.stderr, /^Cannot open \/dev\/zelk-no-such-port: .+\n$/);
  assert.doesNotMatch(run.stderr, /Native serial probe/);
});
