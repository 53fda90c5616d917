// Learning evidence is written at most every 2 s; closing the window, or a SIGTERM, within that
// time still keeps what the panel showed.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, clickWhenEnabled, connectSimulated, read } from "./lib/window.mjs";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const PROFILE = {
  schema: 1,
  id: "e2e-closing-car",
  name: "Closing test car",
  createdAt: 1_765_000_000_000,
  protocol: "can-500k-11bit",
  primaryEcu: 0x7e8,
  complete: true,
  durationSeconds: 60,
  rpmMax: 8000,
  speedMax: 240,
  ecus: [{ id: 0x7e8, pages: [0], supported: [5, 12], observed: [], metrics: [] }],
};
const PROGRESS_KEY = `zelk-obd-learning:${PROFILE.id}`;

// Decoded readings counted in the rows the panel shows, and in the rows stored for the vehicle.
const shownSamples = (app) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll("#learning-rows .learning-range")]
       .reduce((n, e) => n + Number(/ · (\\d+) samples?$/.exec(e.textContent)?.[1] ?? 0), 0);`,
  );
const storedSamples = (app) =>
  app.driver.executeScript(
    "return (JSON.parse(localStorage.getItem(arguments[0]) ?? '{}').rows ?? []).reduce((n, r) => n + r.samples, 0);",
    PROGRESS_KEY,
  );

async function collecting(app) {
  await click(app, '.sidebar-nav [data-view="vehicle"]');
  await clickWhenEnabled(app, `[data-use-profile="${PROFILE.id}"]`);
  await waitFor(async () => !(await app.driver.executeScript("return document.getElementById('overview').hidden;")), {
    what: "the dashboard after choosing the vehicle",
  });
  await click(app, '.sidebar-nav [data-view="vehicle"]');
  await connectSimulated(app);
  await clickWhenEnabled(app, "#learning-scan");
  await waitFor(
    async () =>
      (await read(app, "#learning-message")) ===
      "Collecting another 60-second window. Learning continues across scans.",
    { what: "the collecting message" },
  );
}

// Waits until the panel shows evidence that came after the last write, which is written at most
// every 2 s, then gives the count it shows.
function unsavedEvidence(app) {
  return waitFor(
    async () => {
      const [shown, stored] = [await shownSamples(app), await storedSamples(app)];
      return stored > 0 && shown > stored ? shown : null;
    },
    { what: "evidence not yet written" },
  );
}

async function gone(app, pid) {
  await waitFor(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z"), {
    what: "the program ended",
  });
  await app.driver.quit().catch(() => {});
  app.driver = undefined;
}

describe("learning evidence when the program ends", () => {
  let app;
  after(async () => app?.stop());

  for (const [how, end] of [
    ["the window is closed", (app) => app.driver.close()],
    ["a SIGTERM arrives", (app) => process.kill(app.programPid(), "SIGTERM")],
  ]) {
    test(`is kept when ${how} within 2 s of the last write`, async () => {
      if (!app) {
        app = await launch({ args: ["--simulate"] });
        await app.driver.executeScript(
          "localStorage.setItem(arguments[0], arguments[1]);",
          PROFILES_KEY,
          JSON.stringify([PROFILE]),
        );
        await app.restart();
      }
      await collecting(app);
      const shown = await unsavedEvidence(app);
      const pid = app.programPid();
      await end(app);
      await gone(app, pid);
      await app.start();
      const stored = await storedSamples(app);
      assert.ok(stored >= shown, `${stored} samples stored, ${shown} shown at the close`);
    });
  }
});
