// Telemetry recording in the real window against the simulated vehicle: the file, the keep-alive
// the interface hears, a paused interface, a lost link, an interface without an identifier, a
// sample too large for a line, and a program killed in the middle of a recording.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, isDisabled, notice, read, show, waitText } from "./lib/window.mjs";

const SCAN_STARTED = "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs.";
const STATUS_TAIL = " · Local recording, no desktop cloud upload";
const RECORDING = /^Recording (\d+) payloads to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads: (.+?) · Target /;
const TOP_KEYS = ["device_uuid", "extras", "health", "location", "schema_version", "timestamp_ms"];
const OBD_KEYS = [
  "channels",
  "device_uuid",
  "dropped_updates",
  "firmware",
  "poll_interval_ms",
  "priority_hz",
  "schema_version",
  "status",
  "supported",
  "updates",
];

let scratch;
before(() => {
  scratch = mkdtempSync(join(tmpdir(), "zelk-recording-"));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

const status = (app) => read(app, "#recording-status");

async function connect(app) {
  // With no vehicle saved the window opens on vehicle setup; the recording runs from the dashboard.
  await show(app, "overview");
  await connectSimulated(app);
}

// Waits for the status line to read "Recording N payloads" with N at least `count`.
async function recorded(app, count) {
  return waitFor(
    async () => {
      const match = RECORDING.exec(await status(app));
      return match && Number(match[1]) >= count ? { samples: Number(match[1]), path: match[2] } : null;
    },
    { what: `${count} payloads recorded`, timeout: 30000 },
  );
}

async function saved(app) {
  const match = await waitFor(async () => SAVED.exec(await status(app)), { what: "the saved-payloads line" });
  return { samples: Number(match[1]), path: match[2] };
}

function commandLog(name) {
  return join(scratch, `${name}.log`);
}

function heard(log) {
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
}

function fileLines(path) {
  const text = readFileSync(path, "utf8");
  assert.ok(text === "" || text.endsWith("\n"), "the file ends with a line feed");
  return text.split("\n").slice(0, -1);
}

// Members in ascending order at every level, as the backend writes them.
function assertSorted(value, where = "sample") {
  if (Array.isArray(value)) {
    value.forEach((item, i) => {
      assertSorted(item, `${where}[${i}]`);
    });
    return;
  }
  if (value === null || typeof value !== "object") return;
  const keys = Object.keys(value);
  assert.deepEqual(keys, [...keys].sort(), `${where} members sorted`);
  for (const key of keys) assertSorted(value[key], `${where}.${key}`);
}

async function launchSimulated(options) {
  return launch({ args: [`--simulate=${options}`] });
}

describe("a recording of the scanning vehicle", () => {
  let app;
  const log = commandLog("scan");
  after(async () => app?.stop());

  test("writes one sorted sample per second and keeps the interface recording", async () => {
    app = await launchSimulated(`command-log=${log}`);
    await connect(app);
    await clickWhenEnabled(app, "#start");
    await waitFor(async () => (await notice(app)).text === SCAN_STARTED, { what: "the scan started" });
    // Every second has fresh readings once discovery has found the main ECU.
    await waitFor(async () => /^ECU 7E[8-F] · MODE 01$/.test(await read(app, "#ecu-label")), { what: "the main ECU" });
    await clickWhenEnabled(app, "#record");
    await waitText(app, "#record", "Stop recording");
    assert.equal(await isDisabled(app, "#start"), true, "no scan start while recording");
    await recorded(app, 7);
    await click(app, "#record");
    const { samples, path } = await saved(app);
    await waitText(app, "#record", "Record to file");
    assert.ok(samples >= 7, `${samples} samples`);
    assert.match(path, /\/Documents\/ZelkOBD Recordings\/zelk-obd-\d{19}\.ndjson$/);
    assert.ok((await status(app)).endsWith(STATUS_TAIL));

    const lines = fileLines(path);
    assert.equal(lines.length, samples);
    let previous = 0;
    for (const line of lines) {
      const sample = JSON.parse(line);
      assertSorted(sample);
      assert.deepEqual(Object.keys(sample), TOP_KEYS);
      assert.deepEqual(Object.keys(sample.extras.obd), OBD_KEYS);
      assert.equal(sample.schema_version, 1);
      assert.match(sample.device_uuid, /^lmq-[0-9a-f]{12}$/);
      assert.equal(sample.location, null);
      assert.deepEqual(sample.health, { has_fix: false });
      assert.equal(sample.extras.source, "lomex-obd");
      assert.equal(sample.extras.app, "desktop");
      const obd = sample.extras.obd;
      assert.equal(obd.device_uuid, sample.device_uuid);
      assert.ok(
        obd.channels.every((c) => Number.isFinite(c.value)),
        "channels carry numbers",
      );
      assert.equal(obd.status.type, "status");
      // An update accepted just after a tick, in the tick's own millisecond, goes into the next sample.
      for (const u of obd.updates)
        assert.ok(u.timestamp_ms >= previous && u.timestamp_ms <= sample.timestamp_ms, "updates of its own second");
      assert.ok(sample.timestamp_ms > previous, "samples in time order");
      previous = sample.timestamp_ms;
    }
    // A second may hold only raw replies of the scan before the first decoded value arrives.
    assert.ok(
      lines.some((line) => JSON.parse(line).extras.obd.channels.length > 0),
      "live channels",
    );
    // A second in which the window heard nothing may still be written, with its fresh channels.
    const sequences = lines.flatMap((line) => JSON.parse(line).extras.obd.updates.map((u) => u.sequence));
    assert.ok(sequences.length >= samples, `${sequences.length} updates in ${samples} samples`);
    assert.deepEqual(
      sequences,
      sequences.map((_, i) => sequences[0] + i),
      "every update written once, none lost between samples",
    );

    // The interface heard RECORD at the start and after every fifth tick (a tick may pass without
    // a sample, never the other way round), then PAUSE.
    await waitFor(() => heard(log).at(-1) === "PAUSE", { what: "PAUSE at the stop" });
    const keepAlive = heard(log).slice(heard(log).indexOf("START") + 1, -1);
    assert.ok(
      keepAlive.every((command) => command === "RECORD"),
      keepAlive.join(" "),
    );
    const least = 1 + Math.floor(samples / 5);
    assert.ok(
      keepAlive.length >= least && keepAlive.length <= least + 1,
      `${keepAlive.length} RECORD for ${samples} samples`,
    );
  });
});

// A recording across the end of the scan once went six seconds without a reading: the interface
// paused at the window's end until the next keep-alive. Timed on the interface's own clock.
describe("a recording across the end of a short scan", () => {
  let app;
  after(async () => app?.stop());

  test("has readings in every second past the window's end", async () => {
    app = await launchSimulated("scan=4");
    await connect(app);
    await clickWhenEnabled(app, "#start");
    await waitFor(async () => /^ECU 7E[8-F] · MODE 01$/.test(await read(app, "#ecu-label")), { what: "the main ECU" });
    await clickWhenEnabled(app, "#record");
    await waitText(app, "#record", "Stop recording");
    // Four seconds after the start the window ends, well inside the recording.
    await recorded(app, 8);
    await click(app, "#record");
    const { path } = await saved(app);
    const times = fileLines(path)
      .flatMap((line) => JSON.parse(line).extras.obd.updates)
      .filter((u) => u.ecu === 0x7e8 && u.pid === 12)
      .map((u) => u.device_ts_ms);
    assert.ok(times.length >= 40, `${times.length} engine speeds`);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    assert.ok(Math.max(...gaps) < 1000, `the longest gap is ${Math.max(...gaps)} ms`);
  });
});

describe("a recording while the interface stays paused", () => {
  let app;
  const log = commandLog("paused");
  after(async () => app?.stop());

  test("writes nothing but still sends the keep-alive", async () => {
    app = await launchSimulated(`record-idle,command-log=${log}`);
    await connect(app);
    await waitText(app, "#session-text", "Scan paused");
    await clickWhenEnabled(app, "#record");
    const { path } = await recorded(app, 0);
    await waitFor(() => heard(log).filter((c) => c === "RECORD").length >= 2, {
      what: "the fifth-tick RECORD",
      timeout: 30000,
    });
    assert.match(await status(app), /^Recording 0 payloads to /);
    assert.deepEqual(fileLines(path), []);
    await click(app, "#record");
    assert.deepEqual(await saved(app), { samples: 0, path });
    await waitFor(() => heard(log).at(-1) === "PAUSE", { what: "PAUSE at the stop" });
  });
});

describe("losing the link during a recording", () => {
  let app;
  after(async () => app?.stop());

  test("closes the file and names it as saved", async () => {
    app = await launchSimulated("unplug=12");
    await connect(app);
    await clickWhenEnabled(app, "#start");
    await clickWhenEnabled(app, "#record");
    const { path } = await recorded(app, 1);
    await waitFor(
      async () =>
        (await notice(app)).text ===
        "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      {
        what: "the unplug",
        timeout: 30000,
      },
    );
    const { samples, path: savedPath } = await saved(app);
    assert.equal(savedPath, path);
    assert.equal(fileLines(path).length, samples);
    for (const line of fileLines(path)) JSON.parse(line);
    assert.deepEqual(await notice(app), {
      text: "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      error: true,
    });
    assert.equal(await isDisabled(app, "#record"), true);
    // The file is closed: the backend opens a new one without complaint.
    const next = await app.invoke("start_telemetry_log");
    assert.equal(next.ok, true, JSON.stringify(next));
    await app.invoke("stop_telemetry_log");
  });
});

describe("an interface without a device identifier", () => {
  let app;
  after(async () => app?.stop());

  test("keeps Record disabled while data flows", async () => {
    app = await launchSimulated("no-uuid");
    await connect(app);
    await waitFor(async () => (await read(app, ".health-hero-text")).startsWith("Lomex OBD-II Interface · firmware"), {
      what: "the hello",
    });
    await clickWhenEnabled(app, "#start");
    await waitText(app, "#session-text", "Live acquisition");
    assert.equal(await isDisabled(app, "#record"), true);
    assert.equal(await read(app, "#record"), "Record to file");
  });
});

describe("a sample over the line limit", () => {
  let app;
  after(async () => app?.stop());

  test("ends the recording with the backend's text", async () => {
    app = await launchSimulated("full-speed,flood=3");
    await connect(app);
    await clickWhenEnabled(app, "#record");
    await waitFor(async () => (await notice(app)).text === "Telemetry sample too large", {
      what: "the refused sample",
      timeout: 30000,
    });
    assert.deepEqual(await notice(app), { text: "Telemetry sample too large", error: true });
    const { path } = await saved(app);
    await waitText(app, "#record", "Record to file");
    for (const line of fileLines(path)) JSON.parse(line);
    // The refused sample left nothing behind and the file was closed.
    assert.equal((await app.invoke("start_telemetry_log")).ok, true);
    await app.invoke("stop_telemetry_log");
  });
});

describe("a program killed during a recording", () => {
  let app;
  after(async () => app?.stop().catch(() => {}));

  test("leaves a file in which every line is JSON", async () => {
    app = await launchSimulated("full-speed");
    await connect(app);
    await clickWhenEnabled(app, "#start");
    await clickWhenEnabled(app, "#record");
    const { path } = await recorded(app, 3);
    const pid = app.programPid();
    assert.ok(pid, "the program's process");
    process.kill(pid, "SIGKILL");
    await waitFor(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z"), {
      what: "the program gone",
    });
    const lines = fileLines(path);
    assert.ok(lines.length >= 3);
    for (const line of lines) JSON.parse(line);
  });
});
