// Closing the window while connected: the interface hears "PAUSE" before the port is released.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { App, waitFor } from "./lib/app.mjs";

const heard = (log) => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);

test("closing the window while connected pauses the interface", async () => {
  const app = new App();
  const log = join(app.home, "commands.log");
  app.args = [`--simulate=full-speed,command-log=${log}`];
  try {
    await app.start();
    const ports = await app.invoke("list_ports");
    const simulated = ports.value.find((p) => p.label.startsWith("Simulated vehicle · "));
    assert.ok(simulated, JSON.stringify(ports));
    assert.deepEqual(await app.invoke("connect_serial", { path: simulated.path, connection: 1 }), {
      ok: true,
      value: null,
    });
    await app.invoke("send_command", { command: "START" });
    await waitFor(() => heard(log).includes("START"), { what: "START at the interface" });

    await app.driver.close(); // the last window: the program exits
    await waitFor(() => heard(log).at(-1) === "PAUSE", { what: "PAUSE at the interface" });
    assert.deepEqual(heard(log), ["PING", "START", "PAUSE"]);
  } finally {
    await app.stop().catch(() => {});
  }
});
