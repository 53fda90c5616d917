// A first start with the simulated vehicle, as `make run` gives it: the picker has it chosen, so
// one press of Connect opens it; after a restart the port used last is chosen again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { click, read, waitText } from "./lib/window.mjs";

const SIMULATED = /^Simulated vehicle · \/dev\/pts\/\d+$/;

describe("the first start with --simulate", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate"] });
  });
  after(() => app?.stop());

  const chosen = async () => {
    await waitFor(async () => SIMULATED.test((await read(app, "#port-value")) ?? ""), {
      what: "the simulated vehicle chosen",
    });
  };

  test("one press of Connect opens the simulated vehicle, which is chosen again after a restart", async () => {
    await chosen();
    await click(app, "#connect");
    await waitText(app, ".pill-text", "Interface connected");
    await app.restart();
    await chosen();
    assert.match((await read(app, "#port-value")) ?? "", SIMULATED);
  });
});
