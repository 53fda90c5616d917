// An ELM327 adapter in the real window: the simulated ELM327 is found by detection, discovered,
// saved as a profile, used, recorded and replayed. With ZELK_SCREENS set to a folder, screenshots
// of the connection bar and of the dashboard are saved there.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import {
  chooseSimulated,
  click,
  clickWhenEnabled,
  isDisabled,
  notice,
  read,
  saveDiscovery,
  show,
  type,
  useSavedProfile,
  waitText,
} from "./lib/window.mjs";

const FOUND = "ELM327 v1.5 · ISO 15765-4 CAN 11/500";
const RECORDING = /^Recording (\d+) payloads to (.+) · No GPS on this interface$/;
const SAVED = /^Saved (\d+) payloads: (.+?) · Target /;
const WAITING = /^Device disconnected · Reconnecting automatically when the interface is back/;

async function connectAutomatic(app) {
  await chooseSimulated(app);
  assert.equal(await app.driver.executeScript("return document.getElementById('link-kind').value"), "automatic");
  await click(app, "#connect");
  // No hello within the wait: the port is tried as an ELM327, which the pill then names.
  await waitText(app, ".pill-text", FOUND, { timeout: 15000 });
}

async function screenshot(app, name, selector) {
  const folder = process.env.ZELK_SCREENS;
  if (!folder) return;
  const path = join(folder, `${name}.png`);
  if (selector) {
    const { writeFileSync } = await import("node:fs");
    const element = await app.driver.findElement(By.css(selector));
    writeFileSync(path, Buffer.from(await element.takeScreenshot(), "base64"));
  } else {
    await app.screenshot(path);
  }
}

describe("an ELM327 adapter", () => {
  let app;
  after(async () => app?.stop());

  test("is found, discovered, saved, used, recorded and replayed", async () => {
    app = await launch({ args: ["--simulate=elm327"] });
    await connectAutomatic(app);
    assert.equal(await isDisabled(app, "#link-kind"), true, "the kind rests while connected");

    await show(app, "vehicle");
    await type(app, "vehicle-name", "Adapter estate");
    await clickWhenEnabled(app, "#learn-start");
    await waitText(app, "#learn-stage", "DISCOVERING");
    await waitFor(async () => Number(await read(app, ".learn-counts strong")) >= 2, {
      what: "both ECUs counted",
      timeout: 15000,
    });
    await saveDiscovery(app);

    await useSavedProfile(app);
    await waitText(app, '.widget-card[data-key="rpm"] .widget-badge', "LIVE", { timeout: 15000 });
    assert.equal(await read(app, ".pill-text"), FOUND, "the link is still the adapter's");
    await screenshot(app, "elm327-connection-bar", ".connection-bar");
    await screenshot(app, "elm327-header", "header");
    await screenshot(app, "elm327-dashboard");
    await app.driver.executeScript(
      "const card = document.querySelector('.health-card'); card.open = true; card.scrollIntoView();",
    );
    await screenshot(app, "elm327-health", ".health-card");
    await app.driver.executeScript("window.scrollTo(0, 0)");

    await clickWhenEnabled(app, "#record");
    await waitFor(
      async () => {
        const match = RECORDING.exec(await read(app, "#recording-status"));
        return match && Number(match[1]) >= 4;
      },
      { what: "four payloads recorded", timeout: 30000 },
    );
    await click(app, "#record");
    const saved = await waitFor(async () => SAVED.exec(await read(app, "#recording-status")), {
      what: "the saved line",
    });
    const lines = readFileSync(saved[2], "utf8").split("\n").filter(Boolean);
    assert.ok(lines.length >= 4, `${lines.length} samples`);
    for (const line of lines) {
      const sample = JSON.parse(line);
      assert.match(sample.device_uuid, /^lmq-[0-9a-f]{12}$/);
    }

    await click(app, "#connect");
    await waitText(app, ".pill-text", "Not connected");
    const name = basename(saved[2]);
    await show(app, "recordings");
    // Listed under the vehicle's name, in the row of its file.
    const replay = `#recording-rows tr[data-name="${name}"] button[aria-label^="Replay "]`;
    await clickWhenEnabled(app, replay);
    await waitText(app, ".pill-text", `Replaying ${name}`);
    await show(app, "overview");
    await screenshot(app, "elm327-replay");
    await click(app, "#replay-stop");
    await waitText(app, ".pill-text", "Not connected");
  });
});

describe("an unplugged ELM327 with reconnection on", () => {
  let app;
  after(async () => app?.stop());

  test("is found again when it is plugged back in", async () => {
    app = await launch({ args: ["--simulate=elm327,unplug=4,replug"] });
    await click(app, "#auto-reconnect");
    await connectAutomatic(app);
    await waitFor(async () => WAITING.test((await notice(app)).text), { what: "the wait", timeout: 20000 });
    await waitText(app, ".pill-text", FOUND, { timeout: 20000 });
  });
});
