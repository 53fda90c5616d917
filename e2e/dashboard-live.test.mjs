// The dashboard, the signals table and the serial console against the simulated vehicle in the
// real window. With ZELK_SCREENS set to a folder, screenshots of each state are saved there.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, connectSimulated, read, show, waitText } from "./lib/window.mjs";

const PAUSED = "Acquisition paused. Readings are held below.";
const KM_PER_MILE = 1.609344;

const attr = (app, selector, name) =>
  app.driver.executeScript(
    "const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;",
    selector,
    name,
  );
const all = (app, selector) =>
  app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);
const card = (key) => `.widget-card[data-key="${key}"]`;

async function screenshot(app, name) {
  const folder = process.env.ZELK_SCREENS;
  if (folder) await app.screenshot(join(folder, `${name}.png`));
}

async function openSettings(app) {
  await click(app, "#dashboard-settings");
  await waitFor(() => app.driver.executeScript("return document.getElementById('widget-settings').open"), {
    what: "the settings dialog open",
  });
}

describe("the dashboard with a live vehicle", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate=drive"] });
    await show(app, "overview");
  });
  after(async () => app?.stop());

  test("a scan makes the Engine speed card live", async () => {
    await connectSimulated(app);
    await waitFor(async () => (await attr(app, "#start", "disabled")) === null, { what: "Start enabled" });
    await click(app, "#start");
    await waitText(app, `${card("rpm")} .widget-badge`, "LIVE");
    await waitFor(async () => /^\d[\d,.]*$/.test(await read(app, `${card("rpm")} .rg-value`)), {
      what: "an engine speed value",
    });
    assert.match(await read(app, `${card("rpm")} .widget-meta`), /^ECU 7E8 · \d+s ago$/);
    assert.match(await attr(app, `${card("rpm")} [role="meter"]`, "aria-valuetext"), /^\d[\d,.]* rpm$/);
    for (const key of ["coolant", "voltage", "throttle"]) {
      await waitText(app, `${card(key)} .widget-badge`, "LIVE");
    }
    // The small tiles show their state too: a held or stale value must not pass for a live one.
    const compact = await app.driver.findElements(By.css(".widget-card.compact .widget-badge"));
    assert.ok(compact.length > 0, "small tiles on the default dashboard");
    for (const badge of compact) assert.equal(await badge.isDisplayed(), true);
    await screenshot(app, "dashboard-1440x960");
  });

  test("the layout follows the window width", async () => {
    const columns = () =>
      app.driver.executeScript(
        "return getComputedStyle(document.getElementById('dashboard-widgets')).gridTemplateColumns.split(' ').length",
      );
    assert.equal(await columns(), 6);
    for (const [width, height, expected] of [
      [1100, 800, 4],
      [700, 700, 3],
    ]) {
      await app.driver.manage().window().setRect({ width, height });
      await waitFor(async () => (await columns()) === expected, { what: `${expected} columns at ${width}px` });
      await screenshot(app, `dashboard-${width}x${height}`);
    }
    // The smallest window still shows the first gauge whole, below no more than the connection
    // bar, one notice line and the headings, without scrolling.
    await app.driver.manage().window().setRect({ width: 800, height: 600 });
    await waitFor(() => app.driver.executeScript("return innerWidth === 800"), { what: "800 px wide" });
    const { gauge, height } = await app.driver.executeScript(`
      const gauge = document.querySelector('.widget-card[data-key="rpm"] [role="meter"]').getBoundingClientRect();
      return { gauge: { top: gauge.top, bottom: gauge.bottom }, height: innerHeight };`);
    assert.ok(
      gauge.top >= 0 && gauge.bottom <= height,
      `the first gauge spans ${gauge.top}–${gauge.bottom} of ${height}`,
    );
    await screenshot(app, "dashboard-800x600");
    await app.driver.manage().window().setRect({ width: 1440, height: 960 });
    await waitFor(async () => (await columns()) === 6, { what: "6 columns again" });
  });

  test("the signals table lists the engine ECU's decoded values", async () => {
    await show(app, "signals");
    await waitFor(
      async () => {
        const rows = await all(app, "#signal-rows tr");
        return rows.some((row) => row.startsWith("7E8 0CEngine speed") && /\d rpm/.test(row));
      },
      { what: "an engine speed row of ECU 7E8" },
    );
    const ids = await all(app, "#signal-rows .cell-id");
    assert.ok(
      ids.every((id) => /^7E[89A-F] [0-9A-F]{2}$/.test(id)),
      ids.join("|"),
    );
    const raws = await all(app, "#signal-rows tr .cell-raw");
    assert.ok(
      raws.some((raw) => /^41 0C [0-9A-F]{2} [0-9A-F]{2}$/i.test(raw)),
      raws.join("|"),
    );
    await screenshot(app, "signals");
  });

  test("mph changes the vehicle speed card's unit and value", async () => {
    await show(app, "overview");
    await click(app, "#pause");
    await waitText(app, "#notice", PAUSED);
    await waitText(app, `${card("speed")} .widget-badge`, "HELD");
    const kmh = Number(await attr(app, `${card("speed")} [role="meter"]`, "aria-valuenow"));
    assert.equal(await read(app, `${card("speed")} .rg-unit`), "km/h");
    await openSettings(app);
    await click(app, 'input[name="speed-unit"][value="mph"]');
    await waitText(app, `${card("speed")} .rg-unit`, "mph");
    const mph = Number(await attr(app, `${card("speed")} [role="meter"]`, "aria-valuenow"));
    assert.ok(Math.abs(mph - kmh / KM_PER_MILE) < 1e-9, `${kmh} km/h shown as ${mph} mph`);
    assert.equal(await read(app, `${card("speed")} .rg-labels text:last-child`), "149.1");
    await screenshot(app, "settings-dialog");
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(
      async () => !(await app.driver.executeScript("return document.getElementById('widget-settings').open")),
      { what: "Escape closing the dialog" },
    );
  });

  test("file logging writes the received lines to a new file under Documents", async () => {
    await show(app, "terminal");
    await click(app, "#file-log");
    const prefix = "Logging incoming serial lines to: ";
    await waitFor(async () => (await read(app, "#file-log-status")).startsWith(prefix), { what: "logging on" });
    const path = (await read(app, "#file-log-status")).slice(prefix.length);
    assert.match(path, /\/Documents\/ZelkOBD Logs\/zelk-obd-\d{19}\.log$/);
    assert.ok(path.startsWith(app.documents), path);
    assert.equal(await read(app, "#file-log"), "Stop file logging");
    // Paused, the interface still reports its status every second.
    const lines = await waitFor(
      () => {
        const text = existsSync(path) ? readFileSync(path, "utf8") : "";
        const complete = text.split("\n").slice(0, -1);
        return complete.length >= 2 && complete;
      },
      { what: "two logged lines" },
    );
    for (const line of lines) assert.equal(JSON.parse(line).v, 1, line);
    await waitFor(async () => (await read(app, "#console")).includes(lines[1]), {
      what: "the logged line in the console",
    });
    await click(app, "#file-log");
    await waitText(app, "#file-log-status", `Logging stopped. File saved: ${path}`);
  });

  test("the console filters its lines, shows their times and sends a command through the check", async () => {
    await show(app, "terminal");
    const filter = await app.driver.findElement(By.css("#console-filter"));
    await filter.sendKeys("hello");
    const command = await app.driver.findElement(By.css("#command-input"));
    await command.sendKeys("PING", Key.ENTER);
    await waitText(app, "#command-status", "Sent PING");
    // The interface answers PING with its hello, the one kind of line the filter lets through.
    await waitFor(
      async () => {
        const shown = (await read(app, "#console")).split("\n");
        return shown.length >= 1 && shown.every((line) => line.includes('"type":"hello"'));
      },
      { what: "only hello lines shown" },
    );
    await click(app, "#console-times");
    await waitFor(async () => /^\d\d:\d\d:\d\d\.\d{3} {2}\{/.test(await read(app, "#console")), {
      what: "lines with their times",
    });
    await screenshot(app, "console-filtered");
    await command.sendKeys("FLY", Key.ENTER);
    await waitFor(async () => (await read(app, "#command-status")).startsWith("FLY: "), { what: "the refusal" });
    assert.equal(
      await app.driver.executeScript("return document.getElementById('command-status').classList.contains('error')"),
      true,
    );
    await click(app, "#console-times");
    await filter.clear();
  });

  test("after Disconnect the badges read STALE and the rows go offline", async () => {
    await click(app, "#connect");
    await waitText(app, ".pill-text", "Not connected");
    await show(app, "overview");
    await waitText(app, `${card("rpm")} .widget-badge`, "STALE");
    await waitText(app, `${card("rpm")} .rg-status`, "STALE READING●");
    await show(app, "signals");
    await waitFor(
      async () => {
        const ages = await all(app, "#signal-rows .cell-updated");
        return ages.length > 0 && ages.every((age) => /^\d+s ago · offline$/.test(age));
      },
      { what: "every row offline" },
    );
  });

  test("a widget removed in the settings stays removed after a restart", async () => {
    await show(app, "overview");
    await openSettings(app);
    await click(app, '.widget-choice[data-key="oil"] input[type="checkbox"]');
    await waitFor(async () => (await read(app, card("oil"))) === null, { what: "the oil card gone" });
    await click(app, "#done-widgets");
    await app.restart();
    await show(app, "overview");
    await waitFor(async () => (await read(app, card("rpm"))) !== null, { what: "the dashboard drawn" });
    assert.equal(await read(app, card("oil")), null);
    assert.equal(await read(app, `${card("speed")} .rg-unit`), "mph");
  });
});
