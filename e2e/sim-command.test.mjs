// The simulator as a command: it prints its port, prints the new port each time a replugged
// port comes back, refuses unknown options and ends cleanly on SIGTERM.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { closeSync, constants, openSync, writeSync } from "node:fs";
import { createInterface } from "node:readline";
import { after, test } from "node:test";
import { simBinary, waitFor } from "./lib/app.mjs";

const PTY = /^\/dev\/pts\/\d+$/;

function startSim(options) {
  const child = spawn(simBinary, options, { stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  createInterface({ input: child.stdout }).on("line", (line) => lines.push(line));
  const ended = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  return { child, lines, ended };
}

let sim;
after(() => sim?.child.kill("SIGKILL"));

test("prints each new port after a replug and ends on SIGTERM", async () => {
  sim = startSim(["--unplug=0.3", "--replug"]);
  const seen = [];
  for (let plug = 0; plug < 2; plug += 1) {
    const path = await waitFor(() => sim.lines.find((line) => !seen.includes(line)), { what: `port ${plug + 1}` });
    assert.match(path, PTY);
    seen.push(path);
    // Opening the port is what plugs it in; the unplug follows after 0.3 s.
    const port = openSync(path, constants.O_RDWR | constants.O_NOCTTY | constants.O_NONBLOCK);
    writeSync(port, "PING\n");
    await waitFor(() => sim.lines.length > plug + 1, { what: `the port after unplug ${plug + 1}` });
    closeSync(port);
  }
  sim.child.kill("SIGTERM");
  assert.deepEqual(await sim.ended, { code: 0, signal: null });
});

test("refuses an unknown option with the way to the help", () => {
  const run = spawnSync(simBinary, ["--warp-drive"], { encoding: "utf8" });
  assert.equal(run.status, 2);
  assert.equal(
    run.stderr,
    "zelkobd-sim: Unknown simulator option: warp-drive\nRun zelkobd-sim --help for the options.\n",
  );
  const help = spawnSync(simBinary, ["--help"], { encoding: "utf8" });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage: zelkobd-sim \[OPTIONS\]\n/);
});

test("--version prints the program, the product and the version", () => {
  const run = spawnSync(simBinary, ["drive", "--version"], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /^zelkobd-sim \(ZelkOBD\) \d+\.\d+\.\d+\n$/);
});
