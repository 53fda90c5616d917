// What a read tells a driver, in the real window against the simulated vehicle: over an ELM327
// with the lamp on and three codes, each code's meaning, the inspection verdict with the monitors
// not ready and what completes them, the distance and time since the codes were cleared, all of
// it in the saved report; over the interface's own firmware, the standard readings decoded in the
// signals table, bit fields and lists in words.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectDiagnosticsAdapter, connectSimulated, read, show } from "./lib/window.mjs";

// The catalyst (C bit 0, D bit 0) and the evaporative system (bit 2) not complete.
const SIM = "elm327,stored=P0301+P0420,pending=P0171,mil,monitors=076505,freeze=P0301";

const all = (app, selector) =>
  app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);

describe("a read explained", () => {
  let app;
  before(async () => {
    app = await launch({ args: [`--simulate=${SIM}`] });
    await show(app, "diagnostics");
    await connectDiagnosticsAdapter(app);
    await clickWhenEnabled(app, "#diag-read");
    await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Read at "), {
      what: "the read to end",
      timeout: 30000,
    });
  });
  after(async () => app?.stop());

  test("each code shows what it means", async () => {
    const codes = await app.driver.executeScript(
      "return [...document.querySelectorAll('.diag-ecu[data-ecu=\"7E8\"] .diag-code')].map((c) => [c.querySelector('.diag-code-id').textContent, c.querySelector('.diag-code-meaning')?.textContent])",
    );
    assert.deepEqual(codes, [
      ["P0301", "Cylinder 1 misfire detected"],
      ["P0420", "Catalyst system efficiency below threshold, bank 1"],
      ["P0171", "System too lean, bank 1"],
    ]);
  });

  test("the inspection verdict names the monitors not ready and the rule applied", async () => {
    assert.equal(await read(app, ".diag-verdict"), "Not ready for inspection");
    assert.deepEqual(await all(app, ".diag-reason"), [
      "The check-engine lamp is on.",
      "2 monitors are not complete; at most 1 may be.",
    ]);
    assert.deepEqual(await all(app, ".diag-not-ready-name"), ["Catalyst", "Evaporative system"]);
    assert.match(await read(app, ".diag-advice"), /^A drive cycle usually completes them/);
    // WZE1LMK55RA123456: R in the 10th place.
    assert.match(await read(app, ".diag-rule"), /^Model year 2024, from the VIN: petrol rule for 2001 and later/);
    assert.match(await read(app, ".diag-rule"), /Local inspection rules vary/);
  });

  test("the distance and time since the codes were cleared, and with the lamp on", async () => {
    const pairs = await app.driver.executeScript(
      "return [...document.querySelectorAll('.diag-since-clear dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])",
    );
    assert.deepEqual(pairs, [
      ["Distance since the codes were cleared", "1,240 km"],
      ["Time since the codes were cleared", "2 d 0 h 30 min"],
      ["Warm-ups since the codes were cleared", "38"],
      ["Distance with the lamp on", "42 km"],
      ["Time with the lamp on", "1 h 15 min"],
    ]);
  });

  test("the saved report holds the meanings, the verdict and the counters", async () => {
    await clickWhenEnabled(app, "#diag-save");
    await waitFor(async () => (await read(app, "#notice"))?.startsWith("Report saved: "), { what: "the saved notice" });
    const folder = join(app.documents, "ZelkOBD Reports");
    const json = readdirSync(folder).find((name) => name.endsWith(".json"));
    const report = JSON.parse(readFileSync(join(folder, json), "utf8"));
    const engine = report.ecus.find((ecu) => ecu.ecu === "7E8");
    assert.deepEqual(
      engine.stored.map((c) => [c.code, c.meaning]),
      [
        ["P0301", "Cylinder 1 misfire detected"],
        ["P0420", "Catalyst system efficiency below threshold, bank 1"],
      ],
    );
    assert.equal(engine.pending[0].meaning, "System too lean, bank 1");
    assert.equal(report.inspection.verdict, "Not ready for inspection");
    assert.deepEqual(
      report.inspection.not_ready.map((m) => m.name),
      ["Catalyst", "Evaporative system"],
    );
    assert.deepEqual(engine.since_clear, {
      distance_km: 1240,
      minutes: 2910,
      warm_ups: 38,
      distance_with_lamp_km: 42,
      minutes_with_lamp: 75,
    });
    const page = readFileSync(join(folder, json.replace(/\.json$/, ".html")), "utf8");
    for (const shown of [
      "Catalyst system efficiency below threshold, bank 1",
      "Not ready for inspection",
      "1,240 km",
    ]) {
      assert.ok(page.includes(shown), shown);
    }
  });
});

describe("the standard readings decoded", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate"] });
    await connectSimulated(app);
    await waitFor(async () => (await app.driver.findElement(By.id("start")).getAttribute("disabled")) === null, {
      what: "Start enabled",
    });
    await click(app, "#start");
    await show(app, "signals");
  });
  after(async () => app?.stop());

  test("the signals table shows fuel system, oxygen sensors, distance since cleared and fuel type", async () => {
    const row = (id) =>
      app.driver.executeScript(
        "const r = [...document.querySelectorAll('#signal-rows tr')].find((tr) => tr.cells[0]?.textContent === arguments[0]); return r ? [r.cells[1].textContent, r.cells[2].textContent] : null;",
        id,
      );
    const expected = [
      ["7E8 03", "Fuel system status", /^(Open loop, engine not yet warm|Closed loop) $/],
      ["7E8 13", "Oxygen sensors present", /^Bank 1 sensors 1, 2 $/],
      ["7E8 14", "Oxygen sensor voltage · bank 1 sensor 1", /^\d[\d.]* V$/],
      ["7E8 15", "Oxygen sensor voltage · bank 1 sensor 2", /^\d[\d.]* V$/],
      ["7E8 31", "Distance since codes cleared", /^1,240 km$/],
      ["7E8 51", "Fuel type", /^Petrol $/],
    ];
    for (const [id, name, value] of expected) {
      // The raw reply comes a moment before its decoded value.
      await waitFor(async () => (await row(id))?.[0] === name, { what: `the decoded ${id} row`, timeout: 30000 });
      const [, shownValue] = await row(id);
      assert.match(shownValue, value, id);
    }
  });
});
