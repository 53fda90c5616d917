// A Wi-Fi ELM327 in the real window: the simulator serves its adapter on a loopback TCP port,
// the driver picks "Wi-Fi adapter…", types the address and connects; a bad address is refused in
// its field, an address where nothing answers says what to do, and after the adapter drops out
// the link comes back at the same address.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { createInterface } from "node:readline";
import { after, test } from "node:test";
import { By, launch, simBinary, waitFor } from "./lib/app.mjs";
import { click, notice, read, waitText } from "./lib/window.mjs";

const FOUND = "ELM327 v1.5 · ISO 15765-4 CAN 11/500";
const WAITING = /^Device disconnected · Reconnecting automatically when the interface is back/;

// A loopback port nothing listens on: taken from the system, then let go.
async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

let sim;
let app;
after(async () => {
  sim?.kill("SIGKILL");
  await app?.stop();
});

async function connectTo(address) {
  const field = await app.driver.findElement(By.id("wifi-address"));
  await field.clear();
  await field.sendKeys(address);
  await click(app, "#connect");
}

test("a Wi-Fi adapter connects at its address and comes back after it drops out", async () => {
  sim = spawn(simBinary, ["elm327", "--tcp", "0", "--unplug=4", "--replug=1"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = [];
  createInterface({ input: sim.stdout }).on("line", (line) => lines.push(line));
  const served = await waitFor(() => lines[0], { what: "the simulator's address" });
  assert.match(served, /^tcp:\/\/127\.0\.0\.1:\d+$/);
  const address = served.slice("tcp://".length);

  app = await launch({});
  await click(app, "#auto-reconnect");
  await click(app, "#port");
  await app.driver.findElement(By.xpath("//*[@id='port-options']/*[. = 'Wi-Fi adapter…']")).click();
  await waitText(app, "#port-value", "Wi-Fi adapter…");
  assert.equal(
    await app.driver.executeScript("return document.getElementById('wifi-address').value"),
    "192.168.0.10:35000",
  );

  await connectTo("127.0.0.1");
  await waitText(
    app,
    "#wifi-address-error",
    "Enter the adapter's address as host:port, for example 192.168.0.10:35000.",
  );
  assert.equal(await app.driver.executeScript("return document.activeElement.id"), "wifi-address");
  assert.equal(await read(app, ".pill-text"), "Not connected");

  const nobody = `127.0.0.1:${await freePort()}`;
  await connectTo(nobody);
  await waitFor(
    async () =>
      (await notice(app)).text === `No adapter answered at ${nobody}. Join the adapter's Wi-Fi network, then connect.`,
    { what: "the no-answer notice" },
  );

  await connectTo(address);
  await waitText(app, ".pill-text", FOUND, { timeout: 15000 });
  await waitFor(async () => WAITING.test((await notice(app)).text), { what: "the wait", timeout: 20000 });
  await waitFor(async () => (await notice(app)).text === "Interface reconnected.", {
    what: "the reconnect",
    timeout: 20000,
  });
  await waitText(app, ".pill-text", FOUND);
  assert.equal(await app.driver.executeScript("return document.getElementById('wifi-address').value"), address);
});
