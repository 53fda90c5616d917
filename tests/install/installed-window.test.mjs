// The installed program, started from the staged prefix under Xvfb, shows the simulated vehicle.
import assert from "node:assert/strict";
import { test } from "node:test";
import { binary, launch, waitFor } from "../../e2e/lib/app.mjs";
import { connectSimulated, read, show, waitText } from "../../e2e/lib/window.mjs";

test("the installed program connects to the simulated vehicle and shows its interface", async () => {
  assert.ok(binary.startsWith(`${process.env.ZELK_STAGE}/`), `not the installed program: ${binary}`);
  const app = await launch({ args: ["--simulate"] });
  try {
    await show(app, "overview");
    await connectSimulated(app);
    await waitText(app, ".health-hero-title", "Interface responding");
    await waitFor(async () => (await read(app, ".health-hero-text"))?.startsWith("Lomex OBD-II Interface"), {
      what: "the simulated interface's name",
    });
  } finally {
    await app.stop();
  }
});
