// Guided PID learning in the real window against the simulated vehicle: a saved vehicle grows its
// evidence over a scan from the panel, keeps the tick, stage and rows across a restart, and
// switches on dashboard widgets; names and units holding markup stay text.
// With ZELK_SHOTS=<folder> the panel is also photographed, unfiltered and filtered.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, read } from "./lib/window.mjs";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">Oxygen sensor 1';
const MARKUP_UNIT = "<b>V</b>";
const PROFILE = {
  schema: 1,
  id: "e2e-learning-car",
  name: "Learning test car",
  createdAt: 1_765_000_000_000,
  protocol: "can-500k-11bit",
  primaryEcu: 0x7e8,
  complete: true,
  durationSeconds: 60,
  rpmMax: 8000,
  speedMax: 240,
  ecus: [
    {
      id: 0x7e8,
      pages: [0],
      supported: [1, 5, 12, 0x14],
      observed: [12, 0x14],
      metrics: [
        {
          key: "rpm",
          name: "Engine speed",
          unit: "rpm",
          pid: 12,
          min: 0,
          max: 16383.75,
          samples: 4,
          observedMin: 760,
          observedMax: 840,
        },
        // The profile's own name and unit for PID 0x14, shown before any reply comes.
        {
          key: "fuel_rate",
          name: MARKUP_NAME,
          unit: MARKUP_UNIT,
          pid: 0x14,
          min: 0,
          max: 2,
          samples: 1,
          observedMin: 0.4,
          observedMax: 0.4,
        },
      ],
    },
  ],
};
const shots = process.env.ZELK_SHOTS;

const script = (app, code, ...args) => app.driver.executeScript(code, ...args);
const rowText = (app, id) => read(app, `#learning-rows tr[data-row="${id}"]`);
const rowCount = (app) => script(app, "return document.querySelectorAll('#learning-rows tr[data-row]').length;");

async function openVehicleView(app) {
  await click(app, '.sidebar-nav [data-view="vehicle"]');
  await waitFor(async () => (await read(app, "#learning-message")) !== null, { what: "the learning panel" });
}

// Chooses the saved vehicle, which opens the dashboard, then comes back to the panel.
async function useSavedVehicle(app) {
  await openVehicleView(app);
  await clickWhenEnabled(app, `[data-use-profile="${PROFILE.id}"]`);
  await waitFor(async () => !(await script(app, "return document.getElementById('overview').hidden;")), {
    what: "the dashboard after choosing the vehicle",
  });
  await openVehicleView(app);
}

async function photograph(app, name) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await script(app, "document.querySelector('.learning-panel').scrollIntoView({ block: 'start' });");
  await app.screenshot(join(shots, name));
}

describe("guided PID learning", () => {
  let app;
  let rowsBefore = 0;
  after(async () => app?.stop());

  test("a saved vehicle starts from its profile's rows", async () => {
    // A short scan window, so that collecting ends within the test.
    app = await launch({ args: ["--simulate=scan=12"] });
    await script(app, "localStorage.setItem(arguments[0], arguments[1]);", PROFILES_KEY, JSON.stringify([PROFILE]));
    await app.restart();
    await useSavedVehicle(app);
    assert.equal(
      await read(app, "#learning-message"),
      "0 of 4 observed or advertised ECU/PIDs verified · progress saved per vehicle",
    );
    assert.match(await rowText(app, "2024:5"), /○ No reply confirmed○ Not decoded/);
  });

  test("names and units holding markup appear as text, a known reading by its own name", async () => {
    assert.equal(
      await script(app, "return document.querySelectorAll('#learning-rows img, #learning-rows b').length;"),
      0,
    );
    const text = await rowText(app, "2024:20");
    assert.ok(text.includes("Fuel rate") && !text.includes(MARKUP_NAME), text);
    assert.ok(text.includes(`0.4 ${MARKUP_UNIT} · 1 sample`), text);
    assert.equal(await script(app, "return window.__pwned ?? null;"), null);
  });

  test("Collect more readings grows the rows: responding, decoded, and new ECU/PIDs", async () => {
    await connectSimulated(app);
    await openVehicleView(app);
    await clickWhenEnabled(app, "#learning-scan");
    await waitFor(
      async () =>
        (await read(app, "#learning-message")) ===
        "Collecting another 60-second window. Learning continues across scans.",
      { what: "the collecting message" },
    );
    await waitFor(async () => /✓ Responding✓ Decoded/.test(await rowText(app, "2024:5")), {
      what: "coolant responding and decoded",
    });
    await waitFor(async () => (await rowCount(app)) > 10, { what: "rows the profile did not list" });
    await waitFor(async () => /✓ Responding✓ Decoded/.test((await rowText(app, "2024:1")) ?? ""), {
      what: "the fault count decoded",
    });
    assert.match(await rowText(app, "2024:5"), /Coolant temperature/);
  });

  test("verify one reading and choose stage 3", async () => {
    await clickWhenEnabled(app, '[data-verify="2024:5"]');
    await waitFor(async () => (await read(app, '[data-verify="2024:5"]')) === "✓ Verified", { what: "the tick" });
    assert.match(await rowText(app, "2024:5"), /✓ Verified/);
    await click(app, '[data-learning-stage="2"]');
    await waitFor(async () => (await read(app, '[aria-pressed="true"][data-learning-stage]')) === "3. Warming up", {
      what: "stage 3 chosen",
    });
    // The scan window ends; the evidence so far is written within 2 s of the last save.
    await waitFor(async () => (await read(app, "#notice"))?.startsWith("60-second scan complete"), {
      timeout: 30000,
      what: "the end of the scan",
    });
    rowsBefore = await rowCount(app);
    await photograph(app, "panel-unfiltered.png");
    const search = await app.driver.findElement(By.id("learning-search"));
    await search.sendKeys("7e9");
    await waitFor(async () => (await rowCount(app)) > 0 && (await rowCount(app)) < rowsBefore, { what: "the filter" });
    const ecus = await script(
      app,
      "return [...document.querySelectorAll('#learning-rows tr[data-row]')].map((tr) => tr.cells[0].textContent.slice(0, 3));",
    );
    assert.deepEqual([...new Set(ecus)], ["7E9"]);
    await photograph(app, "panel-filtered.png");
    await search.clear();
    await script(app, "document.getElementById('learning-search').dispatchEvent(new Event('input'));");
    await waitFor(async () => (await rowCount(app)) === rowsBefore, { what: "the filter cleared" });
    // Scan evidence is written at most every 2 s: wait until the stored rows caught up.
    await waitFor(
      async () =>
        (await script(
          app,
          "return JSON.parse(localStorage.getItem(arguments[0]) ?? '{}').rows?.length;",
          `zelk-obd-learning:${PROFILE.id}`,
        )) === rowsBefore,
      { what: "the progress saved" },
    );
  });

  test("after a restart the tick, the stage and the rows are still there", async () => {
    await app.restart();
    await useSavedVehicle(app);
    await waitFor(async () => (await rowCount(app)) === rowsBefore, { what: `${rowsBefore} rows` });
    assert.equal(await read(app, '[data-verify="2024:5"]'), "✓ Verified");
    assert.equal(await read(app, '[aria-pressed="true"][data-learning-stage]'), "3. Warming up");
    assert.match(await read(app, "#learning-message"), new RegExp(`^1 of ${rowsBefore} observed or advertised`));
  });

  test("Enable decoded widgets adds the cards to the dashboard", async () => {
    const cards = (key) =>
      script(
        app,
        'return document.querySelectorAll("#dashboard-widgets [data-key=\'" + arguments[0] + "\']").length;',
        key,
      );
    await click(app, '.sidebar-nav [data-view="overview"]');
    assert.equal(await cards("fuel_rate"), 0);
    assert.equal(await cards("dtc_count"), 0);
    await openVehicleView(app);
    await click(app, "#learning-widgets");
    assert.equal(await read(app, "#learning-message"), "Enabled dashboard widgets with documented decoded readings.");
    await click(app, '.sidebar-nav [data-view="overview"]');
    await waitFor(async () => (await cards("fuel_rate")) === 1 && (await cards("dtc_count")) === 1, {
      what: "the profile's and the learned readings' cards",
    });
  });
});
