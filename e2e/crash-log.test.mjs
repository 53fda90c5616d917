// Killed outright while it logs the link at full rate, the program leaves a serial line log of
// whole lines only: each one exactly a line the device sent.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { App, waitFor } from "./lib/app.mjs";

const MIN_LINES = 400;

// The program is WebKitWebDriver's child.
function programPid(app) {
  const driver = app.webdriver.child.pid;
  const children = readFileSync(`/proc/${driver}/task/${driver}/children`, "utf8").trim().split(/\s+/);
  const program = children.find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "zelkobd");
  assert.ok(program, `no zelkobd among ${children}`);
  return Number(program);
}

const lineCount = (path) => readFileSync(path, "utf8").split("\n").length - 1;

test("SIGKILL while logging leaves only whole device lines in the log", async () => {
  const app = new App({ args: ["--simulate=full-speed,drive"] });
  try {
    await app.start();
    const ports = await app.invoke("list_ports");
    const simulated = ports.value.find((p) => p.label.startsWith("Simulated vehicle · "));
    assert.ok(simulated, JSON.stringify(ports));
    assert.ok((await app.invoke("connect_serial", { path: simulated.path, connection: 1 })).ok);
    const log = await app.invoke("start_serial_log");
    assert.ok(log.ok, JSON.stringify(log));
    assert.ok((await app.invoke("send_command", { command: "START" })).ok);
    await waitFor(() => lineCount(log.value) >= MIN_LINES, { what: `${MIN_LINES} logged lines` });

    process.kill(programPid(app), "SIGKILL");

    const text = readFileSync(log.value, "utf8");
    assert.ok(text.endsWith("\n"), `the log ends inside a line: ${JSON.stringify(text.slice(-120))}`);
    const lines = text.slice(0, -1).split("\n");
    assert.ok(lines.length >= MIN_LINES);
    for (const [index, line] of lines.entries()) {
      let message;
      assert.doesNotThrow(() => (message = JSON.parse(line)), `line ${index + 1} is not whole: ${line}`);
      assert.equal(message.v, 1, `line ${index + 1}: ${line}`);
      assert.equal(typeof message.type, "string", `line ${index + 1}: ${line}`);
    }
  } finally {
    await app.stop().catch(() => {});
  }
});
