// How the process starts: the argument rule, the usage and version, and a window that cannot be
// built.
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

test("--help prints the usage on standard output and exits 0 without a window", () => {
  for (const args of [["--help"], ["--simulate", "--help"], ["--help", "--version"]]) {
    const run = runWithoutDisplay(args);
    assert.equal(run.status, 0, `${args.join(" ")}: ${run.stderr}`);
    assert.equal(run.stderr, "");
    assert.match(run.stdout, /^Usage: zelkobd .*\n {2}or: {2}zelkobd --probe PORT\n/);
    for (const option of ["--simulate[=OPTIONS]", "--automation", "--probe PORT", "--help", "--version"]) {
      assert.match(run.stdout, new RegExp(`^ {6}${option.replace(/[[\]]/g, "\\$&")} `, "m"), option);
    }
  }
});

test("--version prints the program, the product and the version, and exits 0", () => {
  for (const args of [["--version"], ["--version", "--help"]]) {
    const run = runWithoutDisplay(args);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stderr, "");
    assert.match(run.stdout, /^zelkobd \(ZelkOBD\) \d+\.\d+\.\d+\n$/);
  }
});

test("--probe takes a following --help as its port path", () => {
  const run = runWithoutDisplay(["--probe", "--help"]);
  assert.equal(run.status, 1);
  assert.equal(run.stdout, "");
  assert.equal(run.stderr, "Cannot open --help: No such file or directory\n");
});
