// Every view of the real window, with a simulated vehicle scanning, checked by axe-core against
// the WCAG 2.0 and 2.1 level A and AA rules.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { violations } from "./lib/axe.mjs";
import { click, clickWhenEnabled, connectSimulated, show, waitText } from "./lib/window.mjs";

const VIEWS = ["overview", "trends", "signals", "diagnostics", "terminal", "recordings", "vehicle"];

describe("accessibility of every view with live data", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate=drive"] });
    await connectSimulated(app);
    await clickWhenEnabled(app, "#start");
    await waitText(app, "#session-text", "Live acquisition");
    await waitFor(
      async () =>
        Number(await app.driver.executeScript("return document.getElementById('signal-count').textContent")) > 0,
      {
        what: "signals counted",
      },
    );
    // Trends with two series, so the plot and its values are part of the check.
    await show(app, "trends");
    for (const key of ["rpm", "speed"]) {
      const box = `#trend-choices input[data-key$=":${key}"]`;
      await waitFor(async () => app.driver.executeScript("return document.querySelector(arguments[0]) !== null", box), {
        what: `${key} listed`,
      });
      await click(app, box);
    }
  });
  after(async () => app?.stop());

  for (const view of VIEWS) {
    test(`${view} has no violations`, async () => {
      await show(app, view);
      await waitFor(
        async () => app.driver.executeScript("return !document.getElementById(arguments[0]).hidden", view),
        {
          what: `${view} shown`,
        },
      );
      assert.deepEqual(await violations(app), []);
    });
  }
});
