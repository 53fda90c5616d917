// Replay and CSV export in the real window: record ten seconds of the simulated vehicle, play
// them back at 4× through the dashboard, then export the recording and read the CSV back. With
// ZELK_SCREENS set to a folder, screenshots of the recordings list and of the replay are saved there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { after, describe, test } from "node:test";
import { parse } from "csv-parse/sync";
import { Key } from "selenium-webdriver";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, isDisabled, read, show, waitText } from "./lib/window.mjs";

const RECORDING = /^Recording (\d+) payloads? to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads?: (.+?) · Target /;
const RPM_CARD = '.widget-card[data-key="rpm"]';
const RPM_METER = `${RPM_CARD} [role="meter"]`;
const FLOW_CARD = '.widget-card[data-key="fuel_flow"]';
const CSV_HEADER = ["time", "time_ms", "ecu", "pid", "key", "name", "unit", "value", "raw", "source"];

// The save dialog is the desktop's own, out of WebDriver's reach: it is answered as a user
// would, with the Return key that saves under the proposed name in the Documents folder.
async function saveInDialog() {
  const dialog = await waitFor(
    () => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Export recording as CSV$"], {
          encoding: "utf8",
        }).trim();
      } catch {
        return "";
      }
    },
    { what: "the save dialog" },
  );
  execFileSync("xdotool", ["windowfocus", "--sync", dialog.split("\n")[0], "key", "--clearmodifiers", "Return"]);
}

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
    assert.match(await read(app, "#record-progress"), /^REC 0:\d\d · \d+ samples$/);
    await click(app, "#record");
    const saved = await waitFor(async () => SAVED.exec(await read(app, "#recording-status")), {
      what: "the saved line",
    });
    path = saved[2];
    name = basename(path);
    const samples = samplesOf(path);
    assert.ok(samples.length >= 10);
    // The fuel flow the store computed is a channel of its own, with no PID, and no update: a
    // replay computes it again from the recorded fuel rate.
    const flows = samples.flatMap(({ extras: { obd } }) => obd.channels.filter((c) => c.key === "fuel_flow"));
    assert.ok(flows.length > 0, "fuel flow recorded");
    for (const flow of flows) assert.deepEqual([flow.derived, "pid" in flow, flow.name], [true, false, "Fuel flow"]);
    assert.ok(samples.every(({ extras: { obd } }) => obd.updates.every((u) => !u.derived && u.key !== "fuel_flow")));
    assert.equal(await read(app, "#show-saved"), "Show in folder");
    assert.equal(await app.driver.executeScript("return document.getElementById('show-saved').hidden"), false);
  });

  test("plots the recording dashed over the live data, zooms to a dragged span and returns", async () => {
    await show(app, "trends");
    const rpm = '#trend-choices input[data-key$=":rpm"]';
    await waitFor(async () => app.driver.executeScript("return document.querySelector(arguments[0]) !== null", rpm), {
      what: "engine speed offered",
    });
    await click(app, rpm);
    await waitFor(
      async () =>
        app.driver.executeScript(
          "return [...document.querySelectorAll('#trend-compare-drive option')].some((o) => o.value === arguments[0])",
          name,
        ),
      { what: "the recording offered for comparison" },
    );
    await app.driver.executeScript(
      "const s = document.getElementById('trend-compare-drive'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));",
      name,
    );
    await waitText(app, "#trend-compare-status", `Dashed: ${name}, aligned at its start`);
    const over = await app.driver.findElement(By.css("#trend-plot .u-over"));
    // Over the newest fifth of the window, where the drive so far lies.
    const { width } = await over.getRect();
    await app.driver
      .actions()
      .move({ origin: over, x: Math.floor(width * 0.3), y: 0 })
      .press()
      .move({ origin: over, x: Math.floor(width * 0.49), y: 0 })
      .release()
      .perform();
    await waitText(app, "#trend-caption", "ZOOMED");
    await screenshot(app, "trends-compare-zoomed");
    await app.driver.actions().doubleClick(over).perform();
    await waitText(app, "#trend-caption", "LIVE");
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
    // The fuel flow card joins the dashboard for the replay.
    await click(app, "#dashboard-settings");
    await click(app, '.widget-choice[data-key="fuel_flow"] input[type="checkbox"]');
    await click(app, "#done-widgets");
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
    // At the end the card shows the fuel flow recorded last, computed again from its input.
    const lastFlow = samples.at(-1).extras.obd.channels.find((c) => c.key === "fuel_flow");
    const flowText = `${await read(app, `${FLOW_CARD} .digital-value`)} ${await read(app, `${FLOW_CARD} .digital-unit`)}`;
    assert.equal(flowText, shown(lastFlow.value, "L/h"));
    await click(app, "#replay-stop");
    await waitText(app, ".pill-text", "Not connected");
    assert.equal(await isDisabled(app, "#connect"), false);
  });

  // A line nested 80,000 levels deep, under the line limit, once killed the program on replay.
  test("replays a recording holding a line nested 80,000 levels deep, without that line", async () => {
    const lines = readFileSync(path, "utf8").split("\n").filter(Boolean).slice(0, 3);
    const deep = `{"a":${"[".repeat(80000)}${"]".repeat(80000)}}`;
    const hostile = join(dirname(path), "zelk-obd-1000000000000000000.ndjson");
    writeFileSync(hostile, `${lines[0]}\n${deep}\n${lines.slice(1).join("\n")}\n`);
    await show(app, "recordings");
    const replay = `button[aria-label="Replay ${basename(hostile)}"]`;
    await waitFor(async () => (await read(app, replay)) !== null, { what: "the recording listed" });
    await clickWhenEnabled(app, replay);
    await waitText(app, ".pill-text", `Replaying ${basename(hostile)}`);
    await click(app, '.replay-speed[data-speed="16"]');
    const [first, last] = [lines[0], lines.at(-1)].map((line) => JSON.parse(line).timestamp_ms);
    const total = `0:${String(Math.floor((last - first) / 1000)).padStart(2, "0")}`;
    await waitText(app, "#replay-time", `${total} / ${total}`);
    await click(app, "#replay-stop");
    await waitText(app, ".pill-text", "Not connected");
    rmSync(hostile);
  });

  test("renames the recording with a label kept beside the file", async () => {
    await show(app, "recordings");
    await clickWhenEnabled(app, `button[aria-label="Rename ${name}"]`);
    await waitFor(async () => (await app.driver.findElements(By.css(".recording-rename"))).length === 1, {
      what: "the name field",
    });
    const field = await app.driver.findElement(By.css(".recording-rename"));
    await field.sendKeys("Coast road", Key.ENTER);
    await waitFor(
      async () =>
        (await app.driver.executeScript(
          "return document.querySelector(arguments[0])?.textContent",
          `#recording-rows tr[data-name="${name}"] .recording-label`,
        )) === "Coast road",
      { what: "the new name listed" },
    );
    assert.equal(readFileSync(path.replace(/\.ndjson$/, ".label"), "utf8"), "Coast road");
    assert.ok(readFileSync(path, "utf8").length > 0, "the recording keeps its own name");
    await screenshot(app, "recordings-renamed");
  });

  // Asked for in the window and answered in the desktop's save dialog, which proposes the
  // vehicle (else the drive's name) and the day it started, in the Documents folder.
  async function exportInWindow(form, csvPath) {
    await show(app, "recordings");
    await app.driver.executeScript(
      "const s = document.getElementById('csv-form'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));",
      form,
    );
    await clickWhenEnabled(app, 'button[aria-label="Export Coast road as CSV"]');
    await saveInDialog();
    const done = await waitFor(
      async () => existsSync(csvPath) && /^Exported (\S+) rows to (.+)$/.exec(await read(app, "#export-text")),
      { what: "the export's end" },
    );
    assert.equal(done[2], csvPath);
    return done;
  }

  test("exports every reading in time order, and one row per second, to the file chosen in the save dialog", async () => {
    const samples = samplesOf(path);
    const started = new Date(samples[0].timestamp_ms);
    const day = [started.getFullYear(), started.getMonth() + 1, started.getDate()]
      .map((n) => String(n).padStart(2, "0"))
      .join("-");
    const csvPath = join(app.documents, `${samples[0].extras.drive.vehicle_name ?? "Coast road"} ${day}.csv`);
    // The page names no path: a call that tries is refused and writes nothing.
    const byPath = await app.invoke("export_recording_csv", { names: [name], path: csvPath, form: "every_reading" });
    assert.equal(byPath.ok, false);
    assert.equal(existsSync(csvPath), false);
    const done = await exportInWindow("every_reading", csvPath);
    const bytes = readFileSync(csvPath);
    assert.ok(bytes.includes("\r\n"), "CRLF line ends");
    const [header, ...rows] = parse(bytes.toString("utf8"), { relax_column_count: false });
    assert.deepEqual(header, CSV_HEADER);
    const updates = samples.flatMap((sample) => sample.extras.obd.updates);
    assert.ok(updates.length > samples.length, `${updates.length} updates in ${samples.length} samples`);
    // Every update as a row from the interface, and the derived readings of each second beside them.
    const fromObd = rows.filter((row) => row[9] === "obd");
    const derived = rows.filter((row) => row[9] === "derived");
    assert.equal(fromObd.length, updates.length);
    assert.ok(derived.length > 0, "derived rows exported");
    for (const row of derived) assert.equal(row[3], "", `${row[4]} has no PID`);
    assert.ok(
      derived.some((row) => row[4] === "fuel_flow"),
      "the fuel flow among them",
    );
    assert.equal(rows.length, fromObd.length + derived.length);
    assert.equal(done[1], rows.length.toLocaleString("en-GB"));
    const times = rows.map((row) => Number(row[1]));
    assert.deepEqual(
      times,
      [...times].sort((a, b) => a - b),
      "rows in time order",
    );
    // A decoded value in its column, a raw reply's hex in its own; every row named.
    const written = new Set(rows.map((row) => `${row[1]} ${row[3]} ${row[7]} ${row[8]}`));
    for (const u of updates) {
      const pid = u.pid.toString(16).toUpperCase().padStart(2, "0");
      const cells = "data" in u ? `${u.timestamp_ms} ${pid} ` : `${u.timestamp_ms} ${pid} ${u.value} `;
      assert.ok(
        [...written].some((row) => ("data" in u ? row.startsWith(cells) && row.endsWith(` ${u.data}`) : row === cells)),
        `update ${JSON.stringify(u)}`,
      );
    }
    for (const row of rows) {
      assert.notEqual(row[5], "", `row ${row.join(",")} is named`);
      assert.ok(row[7] === "" || Number.isFinite(Number(row[7])), `row ${row.join(",")} has a number`);
    }
    for (const [time, timeMs] of rows) assert.equal(time, new Date(Number(timeMs)).toISOString());

    // Out of the way, so the dialog asks nothing about replacing it.
    rmSync(csvPath);
    await exportInWindow("one_row_per_second", csvPath);
    const [wideHeader, ...seconds] = parse(readFileSync(csvPath, "utf8"), { relax_column_count: false });
    assert.equal(wideHeader[0], "time");
    assert.ok(wideHeader.includes("Engine speed (rpm)"), wideHeader.join(" | "));
    assert.equal(seconds.length, samples.length);
    assert.deepEqual(
      seconds.map((row) => row[0]),
      samples.map((sample) => new Date(sample.timestamp_ms).toISOString()),
    );
    const rpm = wideHeader.indexOf("Engine speed (rpm)");
    assert.ok(
      seconds.some((row) => row[rpm] !== "" && Number.isFinite(Number(row[rpm]))),
      "engine speed in some second",
    );
    rmSync(csvPath);
  });

  test("deletes the recording to the desktop's trash, with its name, after a confirmation", async () => {
    await show(app, "recordings");
    await clickWhenEnabled(app, 'button[aria-label="Delete Coast road"]');
    await clickWhenEnabled(app, 'button[aria-label="Move Coast road to trash"]');
    await waitText(app, "#recordings-status", "No recordings yet. Record to file while the interface is connected.");
    const trash = join(app.home, ".local", "share", "Trash", "files");
    assert.equal(existsSync(path), false);
    assert.ok(existsSync(join(trash, name)), `${name} in the trash`);
    assert.equal(readFileSync(join(trash, name.replace(/\.ndjson$/, ".label")), "utf8"), "Coast road");
  });
});
