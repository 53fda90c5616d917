// A threshold alarm against the simulated vehicle in the real window: an Engine speed alarm set
// below idle puts the card in alarm and is said once, in the page and as one desktop
// notification. The program gets a private session bus; a monitor on it counts the
// notifications it sends. With ZELK_SCREENS set to a folder, screenshots of the settings and the
// card are saved.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { Key } from "selenium-webdriver";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, connectSimulated, show } from "./lib/window.mjs";

const run = promisify(execFile);
const RPM_CARD = '.widget-card[data-key="rpm"]';

async function privateBus() {
  const bus = await run("dbus-daemon", ["--session", "--fork", "--print-address=1", "--print-pid=1"]);
  const [address, pid] = bus.stdout.trim().split("\n");
  const monitor = spawn(
    "dbus-monitor",
    ["--address", address, "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  let seen = "";
  monitor.stdout.on("data", (chunk) => (seen += chunk));
  // The monitor's own greeting tells that it listens.
  await waitFor(() => seen.includes("NameAcquired"), { what: "the bus monitor" });
  return {
    address,
    notifications: () => seen.split("\n").filter((line) => line.includes("member=Notify")).length,
    texts: () => seen,
    stop() {
      monitor.kill();
      try {
        process.kill(Number(pid), "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}

async function screenshot(app, name) {
  const folder = process.env.ZELK_SCREENS;
  if (folder) await app.screenshot(join(folder, `${name}.png`));
}

const announcements = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('#alarm-announcements p')].map((p) => p.textContent);",
  );
const inAlarm = (app) =>
  app.driver.executeScript("return document.querySelector(arguments[0])?.classList.contains('in-alarm')", RPM_CARD);

describe("an Engine speed alarm set below idle", () => {
  let app;
  let bus;
  before(async () => {
    bus = await privateBus();
    app = await launch({ args: ["--simulate"], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await show(app, "overview");
  });
  after(async () => {
    await app?.stop();
    bus?.stop();
  });

  test("is set in the widget settings", async () => {
    await click(app, "#dashboard-settings");
    const above = await app.driver.findElement(
      By.css('.widget-choice[data-key="rpm"] .alarm-input[data-field="high"]'),
    );
    await above.sendKeys("600", Key.TAB);
    await waitFor(
      async () =>
        (await app.driver.executeScript("return localStorage.getItem('zelk-obd-widget-alarms')")) ===
        '{"rpm":{"high":600,"band":0}}',
      { what: "the alarm stored" },
    );
    await screenshot(app, "alarm-settings");
    await click(app, "#done-widgets");
  });

  test("puts the card in alarm and is said once", async () => {
    await connectSimulated(app);
    await waitFor(async () => await app.driver.findElement(By.css("#start")).isEnabled(), { what: "Start enabled" });
    await click(app, "#start");
    await waitFor(() => inAlarm(app), { what: "the Engine speed card in alarm" });
    assert.equal(await app.driver.findElement(By.css(`${RPM_CARD} .widget-badge`)).getText(), "HIGH");
    const said = await announcements(app);
    assert.equal(said.length, 1, said.join("|"));
    assert.match(said[0], /^Engine speed above 600 rpm\. Now \d[\d,]*(\.\d+)? rpm\.$/);
    await waitFor(() => bus.notifications() === 1, { what: "one desktop notification" });
    assert.match(bus.texts(), /string "Engine speed above 600 rpm"/);
    // Later readings at idle keep the card in alarm without saying it again.
    const shown = () =>
      app.driver.executeScript(
        "return document.querySelector(arguments[0]).getAttribute('aria-valuenow')",
        `${RPM_CARD} [role="meter"]`,
      );
    for (let i = 0; i < 3; i++) {
      const before = await shown();
      await waitFor(async () => (await shown()) !== before, { what: "a new engine speed reading" });
    }
    assert.equal(await inAlarm(app), true);
    assert.equal((await announcements(app)).length, 1);
    assert.equal(bus.notifications(), 1);
    await screenshot(app, "alarm-card");
  });
});
