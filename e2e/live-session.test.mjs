// A live session against the simulated vehicle in the real window: connect, scan, pause, a
// device error, a device name holding markup, and the interface being unplugged.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import {
  click,
  clickWhenEnabled,
  connectSimulated,
  read,
  show,
  simOption,
  waitNotice,
  waitText,
} from "./lib/window.mjs";

const CONNECTED = "Interface connected. Start a 60-second scan to discover OBD signals.";
const SCAN_STARTED = "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs.";
const PAUSED = "Acquisition paused. Readings are held below.";
const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">';

async function launchSimulated(options) {
  const app = await launch({ args: [options ? `--simulate=${options}` : "--simulate"] });
  // With no vehicle saved the window opens on vehicle setup; these scenarios watch the dashboard.
  await show(app, "overview");
  return app;
}

describe("a scan session", () => {
  let app;
  after(async () => app?.stop());

  test("connects and reports the open link", async () => {
    app = await launchSimulated();
    await connectSimulated(app);
    await waitNotice(app, CONNECTED, false);
    assert.equal(await read(app, "#connect"), "Disconnect");
  });

  test("Start begins a scan that fills the health panel and the signals count", async () => {
    await clickWhenEnabled(app, "#start");
    await waitNotice(app, SCAN_STARTED, false);
    await waitText(app, ".health-hero-title", "Interface responding");
    await waitFor(async () => /^Lomex OBD-II Interface · firmware \S+$/.test(await read(app, ".health-hero-text")), {
      what: "the simulator's device label",
    });
    await waitFor(async () => Number(await read(app, "#signal-count")) > 0, { what: "signals count above 0" });
    await waitText(app, "#session-text", "Live acquisition");
    // The firmware reports its main ECU once discovery has found one.
    await waitFor(async () => /^ECU 7E[8-F] · MODE 01$/.test(await read(app, "#ecu-label")), { what: "the ECU label" });
  });

  test("Pause holds the readings", async () => {
    await click(app, "#pause");
    await waitNotice(app, PAUSED, false);
    await waitText(app, "#session-text", "Scan paused");
    await waitFor(async () => (await app.driver.findElement(By.id("pause")).getAttribute("disabled")) !== null, {
      what: "Pause disabled while paused",
    });
  });
});

describe("device faults", () => {
  let app;
  after(async () => app?.stop());

  test("a device error is shown verbatim and a markup name stays text", async () => {
    const name = simOption(MARKUP_NAME);
    app = await launchSimulated(`error-after=2,error-text=Bus <b>off</b> & "reset",name=${name}`);
    await connectSimulated(app);
    await waitNotice(app, 'Bus <b>off</b> & "reset"', true);
    await waitFor(async () => (await read(app, ".health-hero-text")).startsWith(`${MARKUP_NAME} · firmware `), {
      what: "the device name as text",
    });
    const injected = await app.driver.executeScript(
      "return { ran: window.__pwned === 1, images: document.querySelectorAll('#app img, #app b').length };",
    );
    assert.deepEqual(injected, { ran: false, images: 0 });
  });

  test("unplugging shows the failure and offers Connect again", async () => {
    await app.stop();
    app = await launchSimulated("unplug=3");
    await connectSimulated(app);
    await waitNotice(
      app,
      "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      true,
    );
    await waitText(app, "#connect", "Connect interface ↗");
    await waitText(app, ".pill-text", "Not connected");
    assert.equal(await read(app, "#session-text"), "Waiting for interface");
  });
});
