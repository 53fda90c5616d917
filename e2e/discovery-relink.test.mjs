// A discovery cut by a lost link in the real window against the simulated vehicle: the driver
// disconnects mid-discovery, connects again, goes back to preparation and discovers anew.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { connectSimulated, isDisabled, read, show, waitText } from "./lib/window.mjs";

const CUT =
  "Interface disconnected during discovery. You can save received capabilities as a partial profile or retry.";

describe("discover again after a lost link", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate"] });
  });
  after(() => app?.stop());

  // A press as the driver makes it: on the button scrolled into sight.
  async function press(selector) {
    const element = await app.driver.findElement(By.css(selector));
    await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
    await element.click();
  }

  async function discover() {
    await waitFor(async () => !(await isDisabled(app, "#learn-start")), { what: "Discover enabled" });
    await press("#learn-start");
  }

  test("a discovery cut by a disconnect leaves the way to a new one open", async () => {
    await connectSimulated(app);
    await show(app, "vehicle");
    await (await app.driver.findElement(By.id("vehicle-name"))).sendKeys("Octavia");
    for (const stage of ["WAITING", "DISCOVERING"]) {
      await discover();
      await waitText(app, "#learn-stage", stage);
      await press("#connect");
      await waitText(app, "#setup-message", CUT);
      await waitText(app, "#connect", "Connect interface ↗");
      await waitFor(async () => !(await isDisabled(app, "#connect")), { what: "Connect enabled" });
      await press("#connect");
      await waitText(app, ".pill-text", "Interface connected");
      await press("#learn-back");
    }
    await discover();
    await waitText(app, "#learn-stage", "DISCOVERING");
    assert.equal(
      await read(app, "#setup-message"),
      "Discovery acknowledged. Collecting vehicle capabilities for up to 60 seconds.",
    );
  });
});
