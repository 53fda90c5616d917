// The Trends view against the simulated vehicle in the real window: readings chosen from the
// live data keep advancing, and survive a change of window. With ZELK_SCREENS set to a folder,
// screenshots of four series are saved there.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, show } from "./lib/window.mjs";

const choice = (key) => `#trend-choices input[data-key$=":${key}"]`;

// The newest sample time of each plotted series, in choice order.
const newest = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('#trend-readout .trend-value')].map((r) => Number(r.dataset.newest))",
  );

const checked = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('#trend-choices input:checked')].map((e) => e.dataset.key.split(':').at(-1))",
  );

async function chooseWhenListed(app, key) {
  await waitFor(
    async () => app.driver.executeScript("return document.querySelector(arguments[0]) !== null", choice(key)),
    { what: `${key} in the list` },
  );
  await click(app, choice(key));
}

async function screenshot(app, name) {
  const folder = process.env.ZELK_SCREENS;
  if (folder) await app.screenshot(join(folder, `${name}.png`));
}

// Waits until every series has a sample newer than it had at `since`.
async function allAdvance(app, since, what) {
  await waitFor(
    async () => {
      const now = await newest(app);
      return now.length === since.length && now.every((t, i) => t > since[i]);
    },
    { what },
  );
}

describe("trends with a live vehicle", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate=drive"] });
    await connectSimulated(app);
    await clickWhenEnabled(app, "#start");
    await show(app, "trends");
  });
  after(async () => app?.stop());

  test("two chosen readings both advance, and keep advancing in another window", async () => {
    await screenshot(app, "trends-empty-1440x960");
    for (const key of ["rpm", "speed"]) await chooseWhenListed(app, key);
    assert.deepEqual(await checked(app), ["rpm", "speed"]);
    await waitFor(async () => (await newest(app)).every((t) => t > 0), { what: "both series drawn" });
    await allAdvance(app, await newest(app), "both series advance");
    assert.equal(await app.driver.executeScript("return document.querySelectorAll('#trend-plot canvas').length"), 1);

    await click(app, '#trends [data-window="300000"]');
    assert.equal(
      await app.driver.executeScript(
        "return document.querySelector('#trends [data-window=\"300000\"]').getAttribute('aria-pressed')",
      ),
      "true",
    );
    assert.deepEqual(await checked(app), ["rpm", "speed"]);
    await allAdvance(app, await newest(app), "both series advance in the 5 minute window");
  });

  test("four series, at the two window sizes", async () => {
    await click(app, '#trends [data-window="60000"]');
    for (const key of ["coolant", "throttle"]) await chooseWhenListed(app, key);
    assert.equal((await checked(app)).length, 4);
    await allAdvance(app, [0, 0, 0, 0], "four series drawn");
    // Let a few seconds of lines build up before looking.
    const start = await newest(app);
    await waitFor(async () => (await newest(app))[0] > start[0] + 8000, { what: "eight more seconds of data" });
    await screenshot(app, "trends-1440x960");
    await app.driver.manage().window().setRect({ width: 800, height: 600 });
    await waitFor(
      async () =>
        app.driver.executeScript(
          "const c = document.querySelector('#trend-plot canvas'); return c && c.getBoundingClientRect().width < 800;",
        ),
      { what: "the plot fits the narrow window" },
    );
    await allAdvance(app, await newest(app), "four series drawn at 800 × 600");
    await app.driver.executeScript("document.getElementById('trend-plot').scrollIntoView({ block: 'center' })");
    await screenshot(app, "trends-800x600");
    await app.driver.manage().window().setRect({ width: 1440, height: 960 });
  });
});
