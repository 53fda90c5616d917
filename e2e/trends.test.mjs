// The Trends view against the simulated vehicle in the real window: readings chosen from the
// live data keep advancing, and survive a change of window. With ZELK_SCREENS set to a folder,
// screenshots of four series are saved there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, notice, show } from "./lib/window.mjs";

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

// The desktop's save dialog, out of WebDriver's reach, answered as a user would: Return saves
// under the proposed name in the Documents folder.
async function saveInDialog() {
  const dialog = await waitFor(
    () => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Export"], { encoding: "utf8" }).trim();
      } catch {
        return "";
      }
    },
    { what: "the save dialog" },
  );
  execFileSync("xdotool", ["windowfocus", "--sync", dialog.split("\n")[0], "key", "--clearmodifiers", "Return"]);
}

// What the page sees of a PNG: its size, the alpha of its corners, and how many rows below the
// plot's own height hold anything but the background.
const looked = (app, base64) =>
  app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement("canvas");
       canvas.width = image.width;
       canvas.height = image.height;
       const g = canvas.getContext("2d");
       g.drawImage(image, 0, 0);
       const at = (x, y) => g.getImageData(x, y, 1, 1).data;
       const plot = document.querySelector("#trend-plot canvas").height;
       const back = at(0, image.height - 1).join();
       let marked = 0;
       for (let y = plot; y < image.height; y++) {
         const row = g.getImageData(0, y, image.width, 1).data;
         for (let i = 0; i < row.length; i += 4) {
           if ([row[i], row[i + 1], row[i + 2], row[i + 3]].join() !== back) { marked++; break; }
         }
       }
       done({ width: image.width, height: image.height, plot, corners: [at(0, 0)[3], at(image.width - 1, image.height - 1)[3]], marked });
     };
     image.onerror = () => done(null);
     image.src = "data:image/png;base64," + arguments[0];`,
    base64,
  );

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

  test("the chart exported as a picture is opaque and carries its legend", async () => {
    await clickWhenEnabled(app, "#trend-export-png");
    await saveInDialog();
    const path = (
      await waitFor(async () => /^Exported the chart to (.+)$/.exec((await notice(app)).text), {
        what: "the export's notice",
      })
    )[1];
    const picture = await looked(app, readFileSync(path).toString("base64"));
    rmSync(path);
    assert.ok(picture, "the file is a PNG the window can show");
    assert.deepEqual(picture.corners, [255, 255], "no transparent pixel at the corners");
    assert.ok(picture.height > picture.plot, `${picture.height} rows: the plot's ${picture.plot} and a legend`);
    // A legend row for each of the two lines: a sample of its stroke and its name.
    assert.ok(picture.marked >= 2, `${picture.marked} rows under the plot hold a legend`);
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
