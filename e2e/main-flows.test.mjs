// The main flows as a new user takes them, in the real window against the simulated vehicle:
// discover and save a vehicle, then record; choose a saved vehicle, then record; stop a recording
// and hear no RECORD after its PAUSE; disconnect in the middle of a discovery and keep what it
// found; and record from an interface whose texts hold a lone UTF-16 surrogate.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import {
  click,
  clickWhenEnabled,
  connectSimulated,
  isDisabled,
  notice,
  read,
  show,
  simOption,
  waitText,
} from "./lib/window.mjs";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const RECORDING = /^Recording (\d+) payloads? to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads?: (.+?) · Target /;
const UUID = /^lmq-[0-9a-f]{12}$/;

let scratch;
before(() => {
  scratch = mkdtempSync(join(tmpdir(), "zelk-flows-"));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

const status = (app) => read(app, "#recording-status");

function heard(log) {
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
}

function fileLines(path) {
  const text = readFileSync(path, "utf8");
  assert.ok(text === "" || text.endsWith("\n"), "the file ends with a line feed");
  return text.split("\n").slice(0, -1);
}

async function recorded(app, count) {
  return waitFor(
    async () => {
      const match = RECORDING.exec(await status(app));
      return match && Number(match[1]) >= count ? match[2] : null;
    },
    { what: `${count} payloads recorded`, timeout: 30000 },
  );
}

// Records `count` samples from the dashboard, stops with the button, and gives the file's samples.
async function recordSamples(app, count) {
  await show(app, "overview");
  await clickWhenEnabled(app, "#record");
  await waitText(app, "#record", "Stop recording");
  const path = await recorded(app, count);
  await click(app, "#record");
  const match = await waitFor(async () => SAVED.exec(await status(app)), { what: "the saved-payloads line" });
  assert.equal(match[2], path);
  const lines = fileLines(path);
  assert.equal(lines.length, Number(match[1]));
  assert.ok(lines.length >= count, `${lines.length} samples`);
  return lines.map((line) => JSON.parse(line));
}

function assertIdentified(samples) {
  for (const sample of samples) {
    assert.match(sample.device_uuid, UUID);
    assert.equal(sample.extras.obd.device_uuid, sample.device_uuid);
  }
}

async function discover(app, name) {
  await show(app, "vehicle");
  const field = await app.driver.findElement(By.id("vehicle-name"));
  await field.clear();
  await field.sendKeys(name);
  await clickWhenEnabled(app, "#learn-start");
  await waitText(app, "#learn-stage", "DISCOVERING");
}

describe("recording after choosing a vehicle", () => {
  let app;
  const log = () => join(scratch, "choose.log");
  before(async () => {
    app = await launch({ args: [`--simulate=scan=6,command-log=${simOption(log())}`] });
  });
  after(async () => app?.stop());

  test("discover, save, then Record: samples carry the interface's identifier", async () => {
    await connectSimulated(app);
    await discover(app, "Blue estate");
    await waitText(app, "#setup-result-title", "Your vehicle profile is ready");
    await click(app, "#learn-save");
    await waitText(app, "#page-title", "Live dashboard");
    assert.equal(await isDisabled(app, "#record"), false, "Record without reconnecting");
    assertIdentified(await recordSamples(app, 6));
  });

  test("the stop's PAUSE is the last word: no RECORD after it", async () => {
    // Once the status line says saved, the tick in flight has settled; a PING sent now reaches
    // the interface after anything that tick sent.
    await app.invoke("send_command", { command: "PING" });
    await waitFor(() => heard(log()).at(-1) === "PING", { what: "PING at the interface" });
    const commands = heard(log());
    assert.ok(commands.lastIndexOf("RECORD") > commands.lastIndexOf("POLL"), "the recording's keep-alive");
    assert.deepEqual(commands.slice(commands.lastIndexOf("RECORD") + 1), ["PAUSE", "PING"]);
  });

  test("Use profile, then Record: samples carry the interface's identifier", async () => {
    await show(app, "vehicle");
    await click(app, "[data-use-profile]");
    await waitText(app, "#page-title", "Live dashboard");
    await waitFor(() => heard(log()).at(-1) === "POLL", { what: "the vehicle armed" });
    assert.equal(await isDisabled(app, "#record"), false, "Record without reconnecting");
    assertIdentified(await recordSamples(app, 2));
  });
});

describe("disconnecting during a discovery", () => {
  let app;
  after(async () => app?.stop());

  test("shows the partial-profile hint and the partial profile saves", async () => {
    app = await launch({ args: ["--simulate"] });
    await connectSimulated(app);
    await discover(app, "Half a scan");
    await waitFor(async () => Number(await read(app, ".learn-counts strong")) > 0, { what: "an ECU counted" });
    await click(app, "#connect");
    await waitText(app, ".pill-text", "Not connected");
    await show(app, "vehicle");
    await waitText(
      app,
      "#setup-message",
      "Interface disconnected during discovery. You can save received capabilities as a partial profile or retry.",
    );
    assert.ok(
      await app.driver.executeScript(
        "return document.getElementById('setup-message').classList.contains('setup-error')",
      ),
    );
    await waitText(app, "#setup-result-title", "Your vehicle profile is ready");
    await clickWhenEnabled(app, "#learn-save");
    await waitText(app, "#page-title", "Live dashboard");
    const profiles = JSON.parse(
      await app.driver.executeScript("return localStorage.getItem(arguments[0])", PROFILES_KEY),
    );
    assert.deepEqual(
      profiles.map((p) => [p.name, p.complete]),
      [["Half a scan", false]],
    );
  });
});

describe("an interface whose texts hold a lone surrogate", () => {
  let app;
  after(async () => app?.stop());

  test("records for 5 s with every line readable", async () => {
    // Sent after the hello: a reading whose name and unit escape half of a surrogate pair.
    const reading =
      '{"v":1,"type":"value","ts_ms":1,"ecu":2024,"pid":70,"key":"ambient","name":"Outside \\ud800","unit":"\\udc00C","value":21,"min":-40,"max":215}';
    app = await launch({ args: [`--simulate=extra-line=${simOption(reading)}`] });
    await connectSimulated(app);
    const samples = await recordSamples(app, 5);
    assertIdentified(samples);
    const channel = samples[0].extras.obd.channels.find((c) => c.key === "ambient");
    assert.deepEqual([channel?.name, channel?.unit], ["Outside \uFFFD", "\uFFFDC"]);
    assert.equal((await notice(app)).error, false, JSON.stringify(await notice(app)));
  });
});
