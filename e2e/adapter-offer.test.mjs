// An ELM327 adapter chosen as the OBD-II interface in the real window: the window says what it is
// and one press of its offer opens the same port as an ELM327 adapter, with live data.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { chooseSimulated, click, clickWhenEnabled, read, show, waitText } from "./lib/window.mjs";

const FOUND = "ELM327 v1.5 · ISO 15765-4 CAN 11/500";
const OFFER = "This is an ELM327 adapter. Use it as one?";

describe("an ELM327 adapter chosen as the interface", () => {
  let app;
  after(async () => app?.stop());

  test("is offered as an ELM327 adapter and used as one in one press", async () => {
    app = await launch({ args: ["--simulate=elm327"] });
    await chooseSimulated(app);
    await app.driver.findElement(By.css("#link-kind option[value='interface']")).click();
    assert.equal(await app.driver.executeScript("return document.getElementById('link-kind').value"), "interface");
    await click(app, "#connect");

    await waitText(app, "#notice", OFFER, { timeout: 15000 });
    assert.notEqual(await read(app, ".pill-text"), "Interface connected");
    await show(app, "diagnostics");
    await waitFor(async () => !(await read(app, "#diag-status"))?.includes("connect an ELM327 adapter"), {
      what: "Diagnostics no longer asking for an adapter",
    });
    await show(app, "overview");

    await click(app, "#notice-action");
    await waitText(app, ".pill-text", FOUND, { timeout: 15000 });
    assert.equal(await app.driver.executeScript("return document.getElementById('link-kind').value"), "elm327");
    await clickWhenEnabled(app, "#start");
    await waitText(app, '.widget-card[data-key="rpm"] .widget-badge', "LIVE", { timeout: 15000 });
  });
});
