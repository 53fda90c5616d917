// The interface pulled out and plugged back in, a few times: each time the window returns to
// "Not connected" with the disconnect notice, and connecting again works.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { launch } from "./lib/app.mjs";
import { connectSimulated, read, waitNotice, waitText } from "./lib/window.mjs";

const CYCLES = 3;
const CONNECTED = "Interface connected. Start a 60-second scan to discover OBD signals.";

// Connects again once the port is back in the list.
async function connect(app) {
  await connectSimulated(app, { refresh: true });
  await waitNotice(app, CONNECTED, false);
}

let app;
after(async () => app?.stop());

test("each unplug returns the window to Not connected and the port can be connected again", async () => {
  app = await launch({ args: ["--simulate=unplug=3,replug"] });
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    await connect(app);
    await waitNotice(
      app,
      "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      true,
    );
    await waitText(app, ".pill-text", "Not connected");
    assert.equal(await read(app, "#connect"), "Connect interface ↗", `cycle ${cycle}`);
  }
});
