// Cars that take an ELM327's requests their own way, in the real window: a car that refuses
// several PIDs in one request still fills the dashboard and the discovery.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { clickWhenEnabled, connectSimulated, saveDiscovery, show, waitText } from "./lib/window.mjs";

const FOUND = "ELM327 v1.5 · ISO 15765-4 CAN 11/500";
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

async function connectAutomatic(app) {
  await connectSimulated(app, { pill: FOUND, timeout: 15000 });
}

const counts = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.learn-counts strong')].map((n) => Number(n.textContent))",
  );

for (const quirk of ["elm-multi-negative", "elm-multi-nodata"]) {
  describe(`a car that refuses several PIDs a request (${quirk})`, () => {
    let app;
    after(async () => app?.stop());

    test("shows its speeds and every PID it answers alone", async () => {
      app = await launch({ args: [`--simulate=elm327,${quirk}`] });
      await connectAutomatic(app);
      await show(app, "vehicle");
      const field = await app.driver.findElement(By.id("vehicle-name"));
      await field.clear();
      await field.sendKeys("Refusing estate");
      await clickWhenEnabled(app, "#learn-start");
      await waitText(app, "#learn-stage", "DISCOVERING");
      await show(app, "overview");
      for (const key of ["rpm", "speed", "coolant", "load", "maf", "throttle"]) {
        await waitText(app, `.widget-card[data-key="${key}"] .widget-badge`, "LIVE", { timeout: 15000 });
      }
      const note = "const note = document.querySelector('.health-note'); return note.hidden ? null : note.textContent";
      await waitFor(
        async () => (await app.driver.executeScript(note)) === "This vehicle answers one reading a request",
        {
          what: "the health panel's note",
        },
      );
      await show(app, "vehicle");
      // Every advertised PID of both ECUs observed: none was lost to a refused request.
      const [ecus, advertised, observed] = await waitFor(
        async () => {
          const now = await counts(app);
          return now[1] > 30 && now[2] === now[1] ? now : null;
        },
        { what: "every advertised PID observed", timeout: 20000 },
      );
      assert.equal(ecus, 2);
      assert.equal(observed, advertised);

      // Saved and in use, the vehicle's profile remembers it, for the next connection's adapter.
      await saveDiscovery(app);
      await waitFor(
        async () =>
          (await app.driver.executeScript(
            "return (JSON.parse(localStorage.getItem(arguments[0]) ?? '[]')[0] ?? {}).onePid === true",
            PROFILES_KEY,
          )) || null,
        { what: "the saved profile remembering one reading a request" },
      );
    });
  });
}
