// A mechanic's pass over the simulated ELM327 in the real window: the console asks the adapter
// for its voltage; the read shows the on-board test results with the catalyst's failed test, the
// ECU's name and its calibration verification number; the report is saved from the clear's
// confirmation and holds them; and a code whose fault is still there is told after the clear.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { By, launch, waitFor } from "./lib/app.mjs";
import { chooseSimulated, click, clickWhenEnabled, read, show } from "./lib/window.mjs";

const SIM = "elm327,stored=P0301,sticky=P0420,mil,freeze=P0301,engine-off";

async function connectAdapter(app) {
  await chooseSimulated(app);
  await click(app, "#connect");
  // The adapter's hello, not only the open link: the box hands requests to it from then on.
  await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Read the vehicle"), {
    what: "the adapter's hello",
    timeout: 30000,
  });
}

const failedTests = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.diag-test-failed')].map((row) => [row.closest('table').querySelector('caption').textContent, ...[...row.cells].map((c) => c.textContent)])",
  );

describe("a scan tool over an ELM327 adapter", () => {
  let app;
  before(async () => {
    app = await launch({ args: [`--simulate=${SIM}`] });
    await show(app, "diagnostics");
    await connectAdapter(app);
  });
  after(async () => app?.stop());

  test("the console reads the adapter's voltage as it answered", async () => {
    await show(app, "terminal");
    const box = await app.driver.findElement(By.css("#command-input"));
    await box.sendKeys("ATRV", Key.ENTER);
    await waitFor(
      async () => {
        const t = await read(app, "#command-status");
        return /^ATRV → \d+\.\dV\\x0D/.test(t ?? "");
      },
      {
        what: "the adapter's answer in the box",
        timeout: 30000,
      },
    );
    assert.match(await read(app, "#console"), /"type":"adapter_reply","ts_ms":\d+,"request":"ATRV"/);
  });

  test("the read shows the on-board test results with the failed test marked, and the ECU's name", async () => {
    await show(app, "diagnostics");
    await clickWhenEnabled(app, "#diag-read");
    await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Read at "), {
      what: "the read to end",
      timeout: 30000,
    });
    assert.match(await read(app, ".diag-tests h4"), /^On-board test results · 1 failed$/);
    assert.deepEqual(await failedTests(app), [
      ["Catalyst, bank 1", "Manufacturer test 80", "0.781", "0 – 0.586", "Failed"],
    ]);
    assert.equal(await read(app, ".diag-ecu .diag-card-title"), "ECU 7E8 · ECM-EngineControl");
    assert.match(await read(app, ".diag-vehicle"), /CVN A1B2C3D4/);
    if (process.env.ZELK_SCREENS) {
      await app.driver.executeScript("document.querySelector('.diag-tests').scrollIntoView()");
      await app.screenshot(join(process.env.ZELK_SCREENS, "diagnostics-tests-1440x960.png"));
    }
  });

  test("saves the report from the confirmation, then clears, and says which code stays", async () => {
    await clickWhenEnabled(app, "#diag-clear");
    await waitFor(async () => app.driver.executeScript("return document.getElementById('diag-confirm').open"), {
      what: "the confirmation",
    });
    assert.match(await read(app, "#diag-confirm-text"), /save the report first/);
    await click(app, "#diag-confirm-save");
    await waitFor(async () => (await read(app, "#diag-status")) === "The vehicle still reports 1 stored code.", {
      what: "the clear and the read back",
      timeout: 30000,
    });
    const codes = await app.driver.executeScript(
      "return [...document.querySelector('.diag-codes').querySelectorAll('.diag-code-id')].map((c) => c.textContent)",
    );
    assert.deepEqual(codes, ["P0420"]);

    const folder = join(app.documents, "ZelkOBD Reports");
    const json = readdirSync(folder).find((name) => name.endsWith(".json"));
    const report = JSON.parse(readFileSync(join(folder, json), "utf8"));
    const engine = report.ecus[0];
    assert.equal(engine.ecu_name, "ECM-EngineControl");
    assert.deepEqual(engine.calibration_numbers, ["A1B2C3D4"]);
    assert.deepEqual(engine.calibration_ids, ["ZELK-ENG-0420"]);
    assert.equal(engine.freeze_frame.code, "P0301", "saved before the clear took the freeze frame");
    assert.deepEqual(
      engine.monitor_tests.map((m) => [m.mid, m.monitor, m.tests.map((t) => t.passed)]),
      [
        ["01", "Oxygen sensor, bank 1 sensor 1", [true, true, true]],
        ["21", "Catalyst, bank 1", [false]],
        ["3C", "EVAP monitor (0.020″)", [true]],
      ],
    );
    const page = readFileSync(join(folder, json.replace(/\.json$/, ".html")), "utf8");
    assert.match(page, /On-board tests · Catalyst, bank 1/);
    assert.match(page, /ECM-EngineControl/);
  });
});
