// Automatic reconnection against the simulated vehicle pulled out and plugged back in (it comes
// back on a new pseudo-terminal, known again by its USB serial number): a scan and a recording
// carry on over the gap, and a link the driver closed stays closed.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, notice, read, show, waitNotice, waitText } from "./lib/window.mjs";

const SCAN_STARTED = "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs.";
const DISCONNECTED = "Interface disconnected. Firmware polling has been paused.";
const WAITING = /^Device disconnected · Reconnecting automatically when the interface is back/;
const RECORDING = /^Recording (\d+) payloads? to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads?: (.+?) · Target /;

let scratch;
before(() => {
  scratch = mkdtempSync(join(tmpdir(), "zelk-reconnect-"));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

const heard = (log) => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);

async function launchWithSwitchOn(options) {
  const app = await launch({ args: [`--simulate=${options}`] });
  await click(app, "#auto-reconnect");
  assert.equal(
    await app.driver.executeScript("return document.getElementById('auto-reconnect').getAttribute('aria-pressed')"),
    "true",
  );
  return app;
}

async function recording(app, count, notPath = null) {
  return waitFor(
    async () => {
      const match = RECORDING.exec(await read(app, "#recording-status"));
      if (!match || Number(match[1]) < count || match[2] === notPath) return null;
      return match[2];
    },
    { what: `${count} payloads recorded`, timeout: 30000 },
  );
}

// Every line of a recording is one whole JSON sample, and the file ends with its line feed.
function samplesOf(path) {
  const text = readFileSync(path, "utf8");
  assert.ok(text.endsWith("\n"), `${path} ends with a line feed`);
  const lines = text.split("\n").slice(0, -1);
  for (const line of lines) assert.equal(JSON.parse(line).schema_version, 1);
  return lines.length;
}

describe("an unplug during a scan", () => {
  let app;
  const log = join(scratch, "scan.log");
  after(async () => app?.stop());

  test("reconnects to the replugged adapter and scans again", async () => {
    app = await launchWithSwitchOn(`unplug=8,replug,command-log=${log}`);
    await connectSimulated(app);
    await clickWhenEnabled(app, "#start");
    await waitNotice(app, SCAN_STARTED, false);
    await waitFor(async () => WAITING.test((await notice(app)).text), { what: "the wait", timeout: 30000 });
    // The scan's own notices follow the reconnect's at once: what the interface heard says it.
    await waitFor(
      () =>
        heard(log)
          .filter((c) => c === "PING" || c === "START")
          .join(" ") === "PING START PING START",
      { what: "the second link's START" },
    );
    await waitText(app, ".pill-text", "Interface connected");
    await waitText(app, "#session-text", "Live acquisition");
    // The replugged adapter may come back under the same pseudo-terminal number or another one,
    // as the system hands them out; finding it under a new path by its serial number is shown in
    // the unit tests.
  });
});

describe("an unplug during a recording", () => {
  let app;
  after(async () => app?.stop());

  test("saves the first file at the loss and records on in a second one", async () => {
    app = await launchWithSwitchOn("unplug=10,replug");
    await show(app, "overview");
    await connectSimulated(app);
    await clickWhenEnabled(app, "#start");
    await waitFor(async () => /^ECU 7E[8-F] · MODE 01$/.test(await read(app, "#ecu-label")), { what: "the main ECU" });
    await clickWhenEnabled(app, "#record");
    const first = await recording(app, 2);
    const saved = await waitFor(async () => SAVED.exec(await read(app, "#recording-status")), {
      what: "the first file saved at the loss",
      timeout: 30000,
    });
    assert.equal(saved[2], first);
    const second = await recording(app, 0, first);
    // Switched off, the next unplug ends the second recording for good.
    await click(app, "#auto-reconnect");
    await recording(app, 2, first);
    await waitFor(async () => SAVED.exec(await read(app, "#recording-status"))?.[2] === second, {
      what: "the second file saved at the next unplug",
      timeout: 30000,
    });

    const folder = join(app.documents, "ZelkOBD Recordings");
    assert.deepEqual(readdirSync(folder).sort(), [first, second].map((path) => path.slice(folder.length + 1)).sort());
    assert.ok(samplesOf(first) >= 2);
    assert.ok(samplesOf(second) >= 2);
  });
});

describe("a link the driver closed", () => {
  let app;
  const log = join(scratch, "disconnect.log");
  after(async () => app?.stop());

  test("is not opened again while the adapter stays plugged in", async () => {
    app = await launchWithSwitchOn(`command-log=${log}`);
    await connectSimulated(app);
    await waitFor(() => heard(log).includes("PING"), { what: "the first PING" });
    await click(app, "#connect");
    await waitNotice(app, DISCONNECTED, false);
    // A reconnect would look within a second and find the port where it was; watch well past that.
    const until = Date.now() + 4000;
    while (Date.now() < until) {
      assert.equal(await read(app, ".pill-text"), "Not connected");
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.deepEqual(await notice(app), { text: DISCONNECTED, error: false });
    assert.deepEqual(
      heard(log).filter((c) => c === "PING"),
      ["PING"],
    );
  });
});
