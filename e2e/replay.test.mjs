// Replay and CSV export in the real window: record ten seconds of the simulated vehicle, play
// them back at 4× through the dashboard, then export the recording and read the CSV back. With
// ZELK_SCREENS set to a folder, screenshots of the recordings list and of the replay are saved there.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, describe, test } from "node:test";
import { parse } from "csv-parse/sync";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, isDisabled, read, show, waitText } from "./lib/window.mjs";

const RECORDING = /^Recording (\d+) payloads? to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads?: (.+?) · Target /;
const RPM_CARD = '.widget-card[data-key="rpm"]';
const RPM_METER = `${RPM_CARD} [role="meter"]`;
const CSV_HEADER = ["time", "time_ms", "ecu", "pid", "key", "name", "unit", "value"];

async function screenshot(app, name) {
  const folder = process.env.ZELK_SCREENS;
  if (folder) await app.screenshot(join(folder, `${name}.png`));
}

const samplesOf = (path) =>
  readFileSync(path, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));

// The dashboard's number format: British grouping, whole revolutions for engine speed, else two
// decimals below 20 and one above.
const shown = (value, unit) => {
  const digits = unit === "rpm" ? 0 : Math.abs(value) < 20 ? 2 : 1;
  return `${new Intl.NumberFormat("en-GB", { maximumFractionDigits: digits }).format(value)} ${unit}`;
};

// Every engine speed the recording holds, in file order: within each second the channels (a
// value may predate the recording's first update of it) before the updates.
function recordedRpm(samples) {
  return samples.flatMap(({ extras: { obd } }) =>
    [...obd.channels, ...obd.updates].filter((u) => u.key === "rpm").map((u) => shown(u.value, u.unit)),
  );
}

// True when `seen` appears in `recorded` in the same order (not necessarily side by side).
function inOrder(seen, recorded) {
  let at = 0;
  for (const value of seen) {
    const found = recorded.indexOf(value, at);
    if (found < 0) return false;
    at = found;
  }
  return true;
}

// Every text the engine speed meter shows from now on, as it is drawn. The text it shows already
// (the link's last reading) is the first entry, so a later redraw of it is not taken for a new one.
const watchRpm = (app) =>
  app.driver.executeScript(
    `
    window.seenRpm = [document.querySelector(arguments[0])?.getAttribute("aria-valuetext") ?? ""];
    new MutationObserver(() => {
      const text = document.querySelector(arguments[0])?.getAttribute("aria-valuetext");
      if (text && text !== window.seenRpm.at(-1)) window.seenRpm.push(text);
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["aria-valuetext"] });`,
    RPM_METER,
  );

describe("a recorded drive", () => {
  let app;
  let path;
  let name;
  after(async () => app?.stop());

  test("records ten seconds of the simulated vehicle", async () => {
    app = await launch({ args: ["--simulate"] });
    await show(app, "overview");
    await connectSimulated(app);
    await clickWhenEnabled(app, "#start");
    await waitFor(async () => /^ECU 7E[8-F] · MODE 01$/.test(await read(app, "#ecu-label")), { what: "the main ECU" });
    await waitText(app, `${RPM_CARD} .widget-badge`, "LIVE");
    await clickWhenEnabled(app, "#record");
    await waitFor(
      async () => {
        const match = RECORDING.exec(await read(app, "#recording-status"));
        return match && Number(match[1]) >= 10;
      },
      { what: "ten payloads recorded", timeout: 40000 },
    );
    await click(app, "#record");
    const saved = await waitFor(async () => SAVED.exec(await read(app, "#recording-status")), {
      what: "the saved line",
    });
    path = saved[2];
    name = basename(path);
    assert.ok(samplesOf(path).length >= 10);
    await click(app, "#connect");
    await waitText(app, ".pill-text", "Not connected");
  });

  test("replays at 4× on the dashboard with the recorded values in order, sending nothing", async () => {
    const samples = samplesOf(path);
    const recorded = recordedRpm(samples);
    assert.ok(recorded.length > 10, `${recorded.length} engine speeds recorded`);
    await show(app, "recordings");
    const replay = `button[aria-label="Replay ${name}"]`;
    await waitFor(async () => (await read(app, replay)) !== null, { what: "the recording listed" });
    await show(app, "overview");
    await watchRpm(app);
    await show(app, "recordings");
    await screenshot(app, "recordings");
    await clickWhenEnabled(app, replay);
    await waitText(app, ".pill-text", `Replaying ${name}`);
    await click(app, '.replay-speed[data-speed="4"]');
    // Nothing claims to be live while a recording plays.
    await waitText(app, `${RPM_CARD} .widget-badge`, "REPLAY");
    assert.equal(await read(app, "#session-text"), "Replay");
    await screenshot(app, "replay-dashboard");
    assert.equal(await read(app, "#page-title"), "Live dashboard");
    for (const id of ["#connect", "#port", "#refresh", "#start", "#pause", "#record"]) {
      assert.equal(await isDisabled(app, id), true, `${id} rests during the replay`);
    }
    const total = Math.floor((samples.at(-1).timestamp_ms - samples[0].timestamp_ms) / 1000);
    const end = `0:${String(total).padStart(2, "0")} / 0:${String(total).padStart(2, "0")}`;
    await waitText(app, "#replay-time", end, { timeout: 20000 });
    await waitText(app, "#replay-play", "Play");
    // Between recordings the meter reads "No reading yet".
    const seen = (await app.driver.executeScript("return window.seenRpm.slice(1)")).filter((text) =>
      text.endsWith(" rpm"),
    );
    assert.ok(seen.length >= 5, `the dashboard showed ${seen.join(", ")}`);
    assert.ok(inOrder(seen, recorded), `shown ${seen.join(", ")}\nrecorded ${recorded.join(", ")}`);
    // Played to its end, the readings are held.
    await waitText(app, `${RPM_CARD} .widget-badge`, "HELD");
    assert.equal(await read(app, "#session-text"), "Replay paused · readings held");
    await click(app, "#replay-stop");
    await waitText(app, ".pill-text", "Not connected");
    assert.equal(await isDisabled(app, "#connect"), false);
  });

  // The save dialog is the desktop's own and outside WebDriver's reach: the export is asked for
  // with the path the dialog would have given.
  test("exports one CSV row per recorded channel sample", async () => {
    const csvPath = join(app.documents, "drive.csv");
    const result = await app.invoke("export_recording_csv", { name, path: csvPath });
    assert.equal(result.ok, true, JSON.stringify(result));
    const bytes = readFileSync(csvPath);
    assert.ok(bytes.includes("\r\n"), "CRLF line ends");
    const [header, ...rows] = parse(bytes.toString("utf8"), { relax_column_count: false });
    assert.deepEqual(header, CSV_HEADER);
    const channels = samplesOf(path).flatMap((sample) =>
      sample.extras.obd.channels.map((c) => ({ ...c, time: c.timestamp_ms ?? sample.timestamp_ms })),
    );
    assert.equal(rows.length, channels.length);
    assert.deepEqual(result.value, { rows: channels.length, skipped: 0 });
    rows.forEach((row, i) => {
      const c = channels[i];
      const [time, timeMs, ecu, pid, key, rowName, unit, value] = row;
      assert.equal(time, new Date(c.time).toISOString(), `row ${i} time`);
      assert.equal(Number(timeMs), c.time, `row ${i} time_ms`);
      assert.ok([String(c.ecu), c.ecu.toString(16).toUpperCase()].includes(ecu), `row ${i} ecu ${ecu}`);
      assert.ok(
        [String(c.pid), c.pid.toString(16).toUpperCase().padStart(2, "0")].includes(pid),
        `row ${i} pid ${pid}`,
      );
      assert.deepEqual([key, rowName, unit], [c.key, c.name, c.unit], `row ${i}`);
      assert.equal(Number(value), c.value, `row ${i} value`);
    });
  });
});
