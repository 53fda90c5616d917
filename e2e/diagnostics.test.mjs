// The Diagnostics view over the simulated ELM327 in the real window: the lamp on, two stored
// codes, one pending and a freeze frame; the codes cleared after the confirmation and read back;
// the report saved in the Documents folder. With ZELK_SCREENS set to a folder, screenshots of the
// view at 1440 × 960 and 800 × 600 and the saved report page are left there.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launch, waitFor } from "./lib/app.mjs";
import { violations } from "./lib/axe.mjs";
import {
  click,
  clickWhenEnabled,
  connectDiagnosticsAdapter,
  connectSimulated,
  isDisabled,
  read,
  show,
  simOption,
  waitText,
} from "./lib/window.mjs";

const SIM = "elm327,stored=P0301+P0420,pending=P0171,permanent=P0420,mil,freeze=P0301,engine-off";

const codesOf = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('#diag-body .diag-codes')].map((b) => [b.querySelector('h4').textContent, [...b.querySelectorAll('.diag-code-id')].map((c) => c.textContent)])",
  );

// No transition runs: the sidebar folds and unfolds with the window's width, buttons fade between
// states, and a click during either can land beside its target.
const settled = (app) =>
  waitFor(async () => app.driver.executeScript("return document.getAnimations().length === 0"), {
    what: "transitions over",
  });

async function screenshot(app, name) {
  const folder = process.env.ZELK_SCREENS;
  if (!folder) return;
  await settled(app);
  await app.screenshot(join(folder, `${name}.png`));
}

describe("diagnostics over an ELM327 adapter", () => {
  let app;
  before(async () => {
    app = await launch({ args: [`--simulate=${SIM}`] });
    await show(app, "diagnostics");
    await connectDiagnosticsAdapter(app);
  });
  after(async () => app?.stop());

  test("reads the lamp, the codes and the freeze frame", async () => {
    await clickWhenEnabled(app, "#diag-read");
    await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Read at "), {
      what: "the read to end",
      timeout: 30000,
    });
    assert.equal(await read(app, ".diag-lamp .diag-big"), "On");
    assert.deepEqual(await codesOf(app), [
      ["Stored · 2", ["P0301", "P0420"]],
      ["Pending · 1", ["P0171"]],
      ["Permanent · 1", ["P0420"]],
      ["Stored · 0", []],
      ["Pending · 0", []],
      ["Permanent · 0", []],
    ]);
    assert.match(await read(app, ".diag-freeze h4"), /^Freeze frame · P0301$/);
    assert.match(await read(app, ".diag-freeze"), /Engine speed/);
    assert.match(await read(app, ".diag-vehicle"), /WZE1LMK55RA123456/);
    assert.deepEqual(await violations(app), [], "axe finds nothing in the view with codes and monitors");
    await screenshot(app, "diagnostics-1440x960");
    await app.driver.manage().window().setRect({ width: 800, height: 600 });
    await screenshot(app, "diagnostics-800x600");
    assert.equal(
      await app.driver.executeScript(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth",
      ),
      0,
      "nothing wider than the window at 800 × 600",
    );
    await app.driver.executeScript("document.querySelector('.diag-ecu').scrollIntoView()");
    await screenshot(app, "diagnostics-ecu-800x600");
    await app.driver.executeScript("document.querySelector('.diag-monitors').scrollIntoView()");
    await screenshot(app, "diagnostics-monitors-800x600");
    await app.driver.manage().window().setRect({ width: 1440, height: 960 });
    await settled(app);
  });

  test("saves the report as JSON and as a page", async () => {
    await clickWhenEnabled(app, "#diag-save");
    await waitFor(async () => (await read(app, "#notice"))?.startsWith("Report saved: "), { what: "the saved notice" });
    const folder = join(app.documents, "ZelkOBD Reports");
    const files = readdirSync(folder).sort();
    assert.equal(files.length, 2);
    assert.match(files[0], /^zelk-obd-\d+\.html$/);
    assert.equal(files[1], files[0].replace(/\.html$/, ".json"));
    const report = JSON.parse(readFileSync(join(folder, files[1]), "utf8"));
    assert.deepEqual(
      report.ecus[0].stored.map((c) => c.code),
      ["P0301", "P0420"],
    );
    const page = readFileSync(join(folder, files[0]), "utf8");
    assert.match(page, /<h1>Diagnostic report<\/h1>/);
    if (process.env.ZELK_SCREENS) writeFileSync(join(process.env.ZELK_SCREENS, "diagnostic-report.html"), page);
  });

  test("clears after the confirmation and reads the codes back", async () => {
    await clickWhenEnabled(app, "#diag-clear");
    await waitFor(async () => app.driver.executeScript("return document.getElementById('diag-confirm').open"), {
      what: "the confirmation",
    });
    assert.deepEqual(await violations(app), [], "axe finds nothing in the confirmation");
    await screenshot(app, "diagnostics-confirm-1440x960");
    await click(app, "#diag-confirm-clear");
    await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Codes cleared at "), {
      what: "the clear and the read back",
      timeout: 30000,
    });
    assert.deepEqual((await codesOf(app)).slice(0, 3), [
      ["Stored · 0", []],
      ["Pending · 0", []],
      ["Permanent · 1", ["P0420"]],
    ]);
    // Read back whole: the lamp is out, the freeze frame gone, the monitors not complete.
    assert.equal(await read(app, ".diag-lamp .diag-big"), "Off");
    assert.equal(await read(app, ".diag-freeze"), null);
    assert.equal(await read(app, ".diag-monitors .diag-state"), "Not complete");
    await screenshot(app, "diagnostics-cleared-1440x960");
  });
});

// A K-line car answers in its own forms: three codes a message without a count, the VIN in
// numbered messages. Four stored codes take the engine two messages.
describe("diagnostics of a K-line car over an ELM327 adapter", () => {
  let app;
  before(async () => {
    app = await launch({ args: ["--simulate=elm327,elm-kline,stored=P0301+P0420+P0171+P0300,pending=P0171"] });
    await show(app, "diagnostics");
    await connectDiagnosticsAdapter(app);
  });
  after(async () => app?.stop());

  test("shows its stored and pending codes and its VIN", async () => {
    await clickWhenEnabled(app, "#diag-read");
    await waitFor(async () => (await read(app, "#diag-status"))?.startsWith("Read at "), {
      what: "the read to end",
      timeout: 30000,
    });
    assert.deepEqual((await codesOf(app)).slice(0, 2), [
      ["Stored · 4", ["P0301", "P0420", "P0171", "P0300"]],
      ["Pending · 1", ["P0171"]],
    ]);
    assert.match(await read(app, ".diag-vehicle"), /WZE1LMK55RA123456/);
  });
});

describe("diagnostics over the interface's own firmware", () => {
  let app;
  const folder = mkdtempSync(join(tmpdir(), "zelk-diag-"));
  const log = join(folder, "commands.log");
  before(async () => {
    app = await launch({ args: [`--simulate=command-log=${simOption(log)}`] });
    await connectSimulated(app);
    await show(app, "diagnostics");
  });
  after(async () => {
    await app?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  test("says it reads live data only and sends nothing", async () => {
    await waitText(
      app,
      "#diag-status",
      "This interface reads live data only; connect an ELM327 adapter to read fault codes.",
    );
    for (const button of ["#diag-read", "#diag-clear", "#diag-save"]) assert.equal(await isDisabled(app, button), true);
    await app.driver.executeScript("for (const id of ['diag-read', 'diag-clear']) document.getElementById(id).click()");
    // A PING after the clicks: once the interface has it, anything they sent would be in the log before it.
    assert.deepEqual(await app.invoke("send_command", { command: "PING" }), { ok: true, value: null });
    const sent = () => (existsSync(log) ? readFileSync(log, "utf8") : "");
    await waitFor(async () => sent().includes("PING"), { what: "the PING in the interface's command log" });
    assert.doesNotMatch(sent(), /DIAG/);
  });
});
