// A driver's own reading shared through the catalog in the real window: one driver adds it to a
// discovered vehicle and saves that to the catalog; another, on a fresh home folder, uses the
// catalog's vehicle and has the same reading on the profile and on offer
// as a dashboard card. A third computer takes the same reading from its exported file.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { demoUsers, startLocalCloud } from "../tools/local-cloud/service.mjs";
import { By, launch, waitFor } from "./lib/app.mjs";
import { startSecretService } from "./lib/secret-service.mjs";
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
  waitText as waitTextFor,
} from "./lib/window.mjs";

const [one, two] = demoUsers;
const READING = "Gearbox oil temperature · 7E1 22 1154 · A-40 · °C";
const KEY = "custom_gearbox-oil-temperature";

// Texts that wait on the catalog service or the vehicle get a longer deadline.
const waitText = (app, selector, expected) => waitTextFor(app, selector, expected, { timeout: 30000 });

// The simulated ELM327 adapter: the driver's own readings go to an adapter's firmware.
const connectAdapter = (app) => connectSimulated(app, { pill: "ELM327 v1.5 · ISO 15765-4 CAN 11/500", timeout: 30000 });

async function signIn(app, user) {
  await show(app, "vehicle");
  await type(app, "account-email", user.email);
  await type(app, "account-password", user.password);
  await click(app, "#account-sign-in");
  await waitText(app, "#account-status", `Signed in as ${user.email}. Catalog saves use this account.`);
}

describe("a custom reading in the catalog", () => {
  let service;
  const apps = [];
  // The first computer's readings as its export writes them.
  let exported;
  const secretStores = [];
  // Another computer: a home folder and a desktop secret store of its own.
  const start = async () => {
    const secrets = await startSecretService();
    secretStores.push(secrets);
    const app = await launch({
      args: ["--simulate=elm327"],
      env: { ...secrets.env, ZELKOBD_SUPABASE_URL: service.url, ZELKOBD_SUPABASE_ANON_KEY: service.anonKey },
    });
    apps.push(app);
    return app;
  };

  before(async () => {
    service = await startLocalCloud();
  });

  after(async () => {
    for (const app of apps) await app.stop();
    for (const secrets of secretStores) await secrets.stop();
    await service?.close();
  });

  test("is saved to the catalog with the discovered vehicle it was added to", async () => {
    const app = await start();
    await signIn(app, one);
    await connectAdapter(app);
    await show(app, "vehicle");
    await type(app, "vehicle-name", "Gearbox estate");
    await type(app, "vehicle-make", "Skoda");
    await type(app, "vehicle-model", "Octavia");
    await type(app, "vehicle-year", "2015");
    await click(app, '#vehicle-visibility input[value="published"]');
    await discoverAnEcu(app);
    await saveDiscovery(app);
    await show(app, "vehicle");
    await typeFields(app, [
      ["custom-name", "Gearbox oil temperature"],
      ["custom-unit", "°C"],
      ["custom-header", "7E1"],
      ["custom-request", "22 1154"],
      ["custom-formula", "A-40"],
      ["custom-min", "-40"],
      ["custom-max", "150"],
    ]);
    await click(app, "#custom-add");
    await waitText(app, "#setup-message", "Added Gearbox oil temperature.");
    await clickWhenEnabled(app, "#learn-cloud");
    await waitText(app, "#page-title", "Live dashboard");
    await show(app, "vehicle");
    assert.equal(await read(app, "#setup-message"), "Saved Gearbox estate to the catalog.");
    assert.equal(await read(app, "#custom-list li span"), READING);
    const stored = await app.driver.executeScript("return localStorage.getItem('zelkobd.vehicle-profiles.v1')");
    exported = JSON.parse(stored)[0].customReadings;
    await app.stop();
    apps.pop();
  });

  test("comes with the catalog's vehicle to a fresh home folder", async () => {
    const app = await start();
    await signIn(app, two);
    await connectAdapter(app);
    await show(app, "vehicle");
    await type(app, "catalog-search", "octavia");
    await click(app, "#catalog-find");
    await waitText(app, "#setup-message", "Found 1 vehicle.");
    await click(app, "[data-use-catalog]");
    await waitText(app, "#page-title", "Live dashboard");
    await show(app, "vehicle");
    await waitText(app, "#custom-list li span", READING);
    await show(app, "overview");
    await click(app, "#dashboard-settings");
    await waitFor(
      async () =>
        app.driver.executeScript(
          "return document.querySelector(arguments[0]) !== null",
          `.widget-choice[data-key="${KEY}"]`,
        ),
      { what: "the shared reading among the dashboard's cards" },
    );
  });

  test("imports from the readings' file on a fresh home folder", async () => {
    const app = await start();
    await connectAdapter(app);
    await show(app, "vehicle");
    await type(app, "vehicle-name", "Second estate");
    await discoverAnEcu(app);
    await saveDiscovery(app);
    await show(app, "vehicle");
    // Put in the home folder as a file brought from the other computer; the picker's native
    // dialog is beyond WebDriver, so the path goes into its file field.
    const file = join(app.home, "Gearbox-estate-custom-readings.json");
    writeFileSync(
      file,
      `${JSON.stringify({ format: "zelkobd-custom-readings", version: 1, readings: exported }, null, 2)}\n`,
    );
    await app.driver.executeScript("document.getElementById('custom-import').hidden = false");
    await app.driver.findElement(By.id("custom-import")).sendKeys(file);
    await waitText(app, "#setup-message", "Imported 1 custom reading.");
    assert.equal(await read(app, "#custom-list li span"), READING);
  });
});
