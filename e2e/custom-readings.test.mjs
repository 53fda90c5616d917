// A driver's own reading through an ELM327 in the real window: the gearbox oil temperature (7E1,
// 22 1154, A-40) is added on the vehicle's profile, tested, chosen as a dashboard card, given an
// alarm and plotted in Trends.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import {
  click,
  clickWhenEnabled,
  connectSimulated,
  discoverAnEcu,
  read,
  saveDiscovery,
  show,
  type,
  typeFields,
  useSavedProfile,
  waitText,
} from "./lib/window.mjs";

const FOUND = "ELM327 v1.5 · ISO 15765-4 CAN 11/500";
const KEY = "custom_gearbox-oil-temperature";
const card = `.widget-card[data-key="${KEY}"]`;
const choice = `.widget-choice[data-key="${KEY}"]`;

describe("a custom reading", () => {
  let app;
  after(async () => app?.stop());

  test("is added, tested, shown, alarmed and plotted", async () => {
    app = await launch({ args: ["--simulate=elm327"] });
    await connectSimulated(app, { pill: FOUND, timeout: 15000 });

    // A vehicle to hold the reading: discovered and saved as a driver does.
    await show(app, "vehicle");
    await type(app, "vehicle-name", "Gearbox estate");
    await discoverAnEcu(app);
    await saveDiscovery(app);
    await useSavedProfile(app);
    await show(app, "vehicle");

    // A formula reading a byte the reply lacks is refused in its field once tested.
    await typeFields(app, [
      ["custom-name", "Gearbox oil temperature"],
      ["custom-unit", "°C"],
      ["custom-header", "7E1"],
      ["custom-request", "22 1154"],
      ["custom-formula", "A+D"],
      ["custom-min", "-40"],
      ["custom-max", "150"],
    ]);
    await clickWhenEnabled(app, "#custom-test");
    await waitText(app, "#custom-formula-error", "The reply has 1 byte: the formula reads D, which is not in it.", {
      timeout: 15000,
    });
    await type(app, "custom-formula", "A-40");
    await click(app, "#custom-test");
    const tested = await waitFor(
      async () => /^Reply: ([0-9A-F]{2}) · (-?\d+) °C$/.exec(await read(app, "#custom-test-result")),
      {
        what: "the test's reply",
        timeout: 15000,
      },
    );
    assert.equal(Number(tested[2]), Number.parseInt(tested[1], 16) - 40, "the formula over the reply's byte");
    await click(app, "#custom-add");
    await waitText(app, "#setup-message", "Added Gearbox oil temperature.");
    await waitText(app, "#custom-list li span", "Gearbox oil temperature · 7E1 22 1154 · A-40 · °C");

    // On the dashboard: chosen among the widgets, then given an alarm that the reading crosses.
    await show(app, "overview");
    await click(app, "#dashboard-settings");
    await click(app, `${choice} input[type="checkbox"]`);
    const high = await app.driver.findElement(By.css(`${choice} .alarm-input[data-field="high"]`));
    await high.sendKeys("-40\n");
    await click(app, "#done-widgets");
    await waitText(app, `${card} .widget-badge`, "HIGH", { timeout: 20000 });
    const readout = await read(app, `${card} .digital-readout`);
    assert.match(readout, /^-?\d+°C$/);
    assert.match(await read(app, `${card} .widget-meta`), /^Above -40 °C · ECU 7E9 · \d+s ago$/);

    // In Trends, a series like any other.
    await show(app, "trends");
    await waitFor(
      async () =>
        app.driver.executeScript(
          "return document.querySelector(arguments[0]) !== null",
          `#trend-choices input[data-key$=":${KEY}"]`,
        ),
      { what: "the custom reading among the series" },
    );
  });
});
