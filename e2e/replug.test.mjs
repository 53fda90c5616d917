// The interface pulled out and plugged back in, a few times: each time the window returns to
// "Not connected" with the disconnect notice, and connecting again works.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";

const CYCLES = 3;
const CONNECTED = "Interface connected. Start a 60-second scan to discover OBD signals.";

const read = (app, selector) =>
  app.driver.executeScript(
    "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
    selector,
  );
const notice = (app) =>
  app.driver.executeScript(
    "const n = document.getElementById('notice'); return { text: n.textContent, error: n.classList.contains('error') };",
  );
const waitText = (app, selector, expected) =>
  waitFor(async () => (await read(app, selector)) === expected, { what: `${selector} = ${expected}` });
const waitNotice = (app, text, error) =>
  waitFor(
    async () => {
      const n = await notice(app);
      return n.text === text && n.error === error;
    },
    { what: `notice "${text}"` },
  );

// Refreshes the port list until the simulated port is back, picks it and connects.
async function connect(app) {
  await waitFor(
    async () => {
      await app.driver.findElement(By.id("refresh")).click();
      return (await read(app, "#port-options")).includes("Simulated vehicle · /dev/pts/");
    },
    { what: "the simulated port in the list", interval: 200 },
  );
  await app.driver.findElement(By.id("port")).click();
  const option = await app.driver.findElement(
    By.xpath("//*[@id='port-options']/*[starts-with(., 'Simulated vehicle')]"),
  );
  await option.click();
  await waitFor(async () => (await read(app, "#port-value")).startsWith("Simulated vehicle · /dev/pts/"), {
    what: "the simulated port chosen",
  });
  await app.driver.findElement(By.id("connect")).click();
  await waitText(app, ".pill-text", "Interface connected");
  await waitNotice(app, CONNECTED, false);
}

let app;
after(async () => app?.stop());

test("each unplug returns the window to Not connected and the port can be connected again", async () => {
  app = await launch({ args: ["--simulate=unplug=1.5,replug"] });
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    await connect(app);
    await waitNotice(app, "Device disconnected", true);
    await waitText(app, ".pill-text", "Not connected");
    assert.equal(await read(app, "#connect"), "Connect interface ↗", `cycle ${cycle}`);
  }
});
