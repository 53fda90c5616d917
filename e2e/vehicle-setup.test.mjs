// Vehicle setup in the real window against the simulated vehicle: discover, save, restart, choose
// the vehicle and check what the interface was told to poll; a firmware that never acknowledges,
// an unreadable stored list, a firmware that keeps discovering after POLL, and names holding
// markup. With ZELK_SCREENS set to a folder, screenshots of each state are saved there at
// 1440x960 and 800x600.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, connectSimulated, isDisabled, read, show, simOption, waitText } from "./lib/window.mjs";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const READY = "Your vehicle profile is ready";
const FAILED = "We couldn’t discover this vehicle";
const NO_ACK = "No discovery acknowledgement. Reconnect the device and check the firmware version, then retry.";
const STILL_DISCOVERING = "This adapter is still discovering. Update the firmware to poll the saved PID list.";
const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">';
const SIZES = [
  { width: 1440, height: 960 },
  { width: 800, height: 600 },
];

const all = (app, selector) =>
  app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);
const isHidden = (app, selector) =>
  app.driver.executeScript("return document.querySelector(arguments[0]).hidden", selector);
const stored = (app) => app.driver.executeScript("return localStorage.getItem(arguments[0])", PROFILES_KEY);

// Screenshots of the view at both window sizes, scrolled to `selector`; the window returns to
// the large size afterwards.
async function screenshots(app, name, selector = "#page-title") {
  const folder = process.env.ZELK_SCREENS;
  if (!folder) return;
  // Shots show the settled layout: the sidebar's width transition is switched off for them.
  await app.driver.executeScript(
    "document.styleSheets[0].insertRule('* { transition: none !important; }', document.styleSheets[0].cssRules.length)",
  );
  for (const size of SIZES) {
    await app.driver.manage().window().setRect(size);
    await waitFor(() => app.driver.executeScript("return innerWidth === arguments[0]", size.width), {
      what: "the window resized",
    });
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.querySelector(arguments[0]).scrollIntoView({ block: "start" });
       requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
      selector,
    );
    await app.screenshot(join(folder, `${name}-${size.width}x${size.height}.png`));
  }
  await app.driver.manage().window().setRect(SIZES[0]);
}

async function discover(app, name) {
  const field = await app.driver.findElement(By.id("vehicle-name"));
  await field.clear();
  await field.sendKeys(name);
  await waitFor(async () => !(await isDisabled(app, "#learn-start")), { what: "Discover enabled" });
  await click(app, "#learn-start");
}

// Commands the simulated interface heard since `from` characters into its log.
function heard(log, from = 0) {
  try {
    return readFileSync(log, "utf8").slice(from).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

describe("discover, save, restart and use the vehicle", () => {
  let app;
  let scratch;
  let log;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "zelk-vehicle-"));
    log = join(scratch, "commands.log");
    app = await launch({ args: [`--simulate=scan=6,command-log=${simOption(log)}`] });
  });
  after(async () => {
    await app?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  test("opens on the vehicle view while nothing is saved", async () => {
    await waitText(app, "#page-title", "Vehicle setup");
    assert.equal(await isHidden(app, "#vehicle"), false);
    assert.equal(await isHidden(app, "#setup-prepare"), false);
    assert.equal(
      await read(app, "#profile-list"),
      "No saved vehicles yet. Run discovery and review the results to create your first profile.",
    );
    await screenshots(app, "step1", "#vehicle");
  });

  test("discovers the vehicle in one scan and reaches the review with per-ECU counts", async () => {
    await connectSimulated(app);
    // The serial log keeps the supported pages the interface advertised, for the masks below.
    await show(app, "terminal");
    await click(app, "#file-log");
    await waitText(app, "#file-log", "Stop file logging");
    await show(app, "vehicle");
    await waitText(app, "#setup-connection", "Adapter connected · Ready to discover");
    await click(app, ".setup-form .setup-details > summary");
    for (const [id, value] of [
      ["rpm-limit", "7000"],
      ["speed-limit", "200"],
    ]) {
      const field = await app.driver.findElement(By.id(id));
      await field.clear();
      await field.sendKeys(value);
    }
    await discover(app, "Jaguar XF · 2015");
    await waitText(app, "#learn-stage", "DISCOVERING");
    await waitFor(async () => Number((await all(app, ".learn-counts strong"))[0]) > 0, { what: "an ECU counted" });
    await screenshots(app, "step2", "#vehicle");
    await waitText(app, "#setup-result-title", READY);
    assert.equal(await read(app, "#setup-step-label"), "STEP 3 OF 3");
    assert.equal(
      await read(app, "#setup-result-help"),
      "Review the signals found for Jaguar XF · 2015, then save to open your dashboard.",
    );
    const blocks = await all(app, ".learn-ecu-list > li");
    assert.equal(blocks.length, 2);
    assert.match(blocks[0], /^ECU 7E8\d+ advertised · \d+ observed · [1-9]\d* decoded/);
    assert.match(blocks[1], /^ECU 7E9\d+ advertised · \d+ observed · \d+ decoded/);
    assert.equal(await read(app, ".learn-summary > p"), "60-second discovery completed");
    assert.equal(await isDisabled(app, "#learn-save"), false);
    // No cloud project on this computer: the catalog save rests, with its reason as its tooltip.
    assert.equal(await isDisabled(app, "#learn-cloud"), true);
    assert.equal(
      await app.driver.executeScript("return document.getElementById('learn-cloud').title;"),
      "Sign-in is not configured on this computer.",
    );
    await screenshots(app, "step3", "#vehicle");
  });

  test("saves the profile and lands on the dashboard with the banner", async () => {
    await click(app, "#learn-save");
    await waitText(app, "#page-title", "Live dashboard");
    assert.equal(
      await read(app, "#vehicle-banner .banner-text"),
      "Jaguar XF · 2015 · saved full-window profile · ECU 7E8 · Showing discovered sensors; live replies remain authoritative.",
    );
    assert.equal(await isHidden(app, "#vehicle-banner"), false);
    const profiles = JSON.parse(await stored(app));
    assert.equal(profiles.length, 1);
    assert.equal(profiles[0].name, "Jaguar XF · 2015");
    assert.deepEqual([profiles[0].rpmMax, profiles[0].speedMax], [7000, 200]);
    // The dashboard's dials end at the profile's ceilings.
    const labels = (key) => all(app, `.widget-card[data-key="${key}"] svg text`);
    await waitFor(async () => (await labels("rpm")).includes("7k"), { what: "the RPM dial ending at 7k" });
    assert.ok(!(await labels("rpm")).includes("8k"));
    assert.ok((await labels("speed")).includes("200"));
    assert.ok(!(await labels("speed")).includes("240"));
    await screenshots(app, "banner", "#page-title");
  });

  test("after a restart opens on the dashboard and lists the vehicle", async () => {
    await app.restart();
    await waitText(app, "#page-title", "Live dashboard");
    await show(app, "vehicle");
    const titles = await all(app, "#profile-list .profile-card h3");
    assert.deepEqual(titles, ["Jaguar XF · 2015"]);
    assert.match(
      await read(app, "#profile-list .profile-facts"),
      /^2 ECUs · \d+ advertised ECU\/PIDs · Full discovery window · .+$/,
    );
    await screenshots(app, "saved-list", ".setup-saved");
  });

  test("Use profile sends CLEAR, one MASK per stored page with the advertised mask, and POLL", async () => {
    await connectSimulated(app);
    const from = readFileSync(log, "utf8").length;
    await click(app, "[data-use-profile]");
    await waitText(app, "#page-title", "Live dashboard");
    await waitFor(() => heard(log, from).includes("POLL"), { what: "POLL in the command log" });
    // The connection's own PING may reach the simulator after the log offset was taken.
    const commands = heard(log, from).filter((command) => command !== "PING");

    const [profile] = JSON.parse(await stored(app));
    const logFolder = join(app.documents, "ZelkOBD Logs");
    const lines = readdirSync(logFolder).flatMap((file) => readFileSync(join(logFolder, file), "utf8").split("\n"));
    const advertised = new Map();
    for (const line of lines) {
      if (!line.includes('"supported"')) continue;
      const message = JSON.parse(line);
      advertised.set(`${message.ecu}/${message.page}`, message.mask);
    }
    const expected = ["CLEAR"];
    for (const ecu of profile.ecus) {
      for (const page of ecu.pages) {
        const mask = advertised.get(`${ecu.id}/${page}`);
        assert.notEqual(mask, undefined, `page ${page} of ${ecu.id} was advertised`);
        const withoutNext = mask - (mask % 2);
        expected.push(`MASK ${ecu.id.toString(16).toUpperCase()} ${page / 32} ${withoutNext}`);
      }
    }
    expected.push("POLL");
    assert.deepEqual(commands, expected);
    assert.ok(expected.length > 4, "both ECUs contributed pages");
    assert.equal(
      await read(app, "#vehicle-banner .banner-text"),
      "Jaguar XF · 2015 · saved full-window profile · ECU 7E8 · Showing discovered sensors; live replies remain authoritative.",
    );
  });
});

describe("a firmware that never acknowledges START", () => {
  let app;
  after(async () => app?.stop());

  test("ends at step 3 about 7 s after the click", async () => {
    app = await launch({ args: ["--simulate=no-start-ack"] });
    await connectSimulated(app);
    await show(app, "vehicle");
    await discover(app, "Silent car");
    const clicked = Date.now();
    await waitText(app, "#learn-stage", "WAITING");
    await waitText(app, "#setup-result-title", FAILED);
    const waited = Date.now() - clicked;
    assert.ok(waited >= 7000, `ended after ${waited} ms`);
    assert.equal(await read(app, "#setup-message"), NO_ACK);
    // One cause, one text; the interface that scanned all the same is stopped, and the bar says so.
    assert.doesNotMatch(await read(app, "#learn-summary"), /No supported PID list/);
    await waitText(app, "#session-text", "Scan paused");
    assert.equal(await isHidden(app, "#learn-save"), true);
    assert.equal(await isDisabled(app, "#learn-start"), false);
  });
});

describe("a stored list that is not valid JSON", () => {
  let app;
  after(async () => app?.stop());

  test("stays byte-for-byte unchanged and saving stays disabled", async () => {
    app = await launch({ args: ["--simulate=scan=3"] });
    const broken = '[{"schema":1,"id":"x"} ,, oops';
    await app.driver.executeScript("localStorage.setItem(arguments[0], arguments[1])", PROFILES_KEY, broken);
    await app.restart();
    await waitText(app, "#page-title", "Vehicle setup");
    const message = await read(app, "#setup-message");
    assert.match(
      message,
      /^Local profiles could not be loaded: .+\. Existing storage has not been overwritten\. Profile storage could not be loaded; saving is disabled to preserve the existing data\.$/,
    );
    await connectSimulated(app);
    await discover(app, "Any car");
    await waitText(app, "#setup-result-title", READY);
    assert.equal(await isDisabled(app, "#learn-save"), true);
    await app.driver.executeScript("document.getElementById('learn-save').disabled = false");
    await click(app, "#learn-save");
    assert.equal(await stored(app), broken);
    assert.match(
      await read(app, "#setup-message"),
      / Profile storage could not be loaded; saving is disabled to preserve the existing data\.$/,
    );
    await app.restart();
    assert.equal(await stored(app), broken);
  });
});

describe("a firmware that keeps discovering after POLL, with names holding markup", () => {
  let app;
  after(async () => app?.stop());

  // Every line the interface sent this run, from the serial line log.
  const logged = () => {
    const folder = join(app.documents, "ZelkOBD Logs");
    return readdirSync(folder)
      .flatMap((file) => readFileSync(join(folder, file), "utf8").split("\n"))
      .filter(Boolean);
  };

  test("says once that the adapter is still discovering; every name shows as text", async () => {
    app = await launch({ args: [`--simulate=ignore-poll,scan=3,name=${simOption(MARKUP_NAME)}`] });
    await connectSimulated(app);
    // The device name arrives once, with the hello after connecting; discovery clears it.
    await show(app, "overview");
    await waitFor(async () => (await read(app, ".health-hero-text")).startsWith(`${MARKUP_NAME} · firmware `), {
      what: "the device name as text",
    });
    await show(app, "terminal");
    await click(app, "#file-log");
    await waitText(app, "#file-log", "Stop file logging");
    await show(app, "vehicle");
    await discover(app, `${MARKUP_NAME} & 'XF'`);
    await waitText(app, "#setup-result-title", READY);
    assert.equal(
      await read(app, "#setup-result-help"),
      `Review the signals found for ${MARKUP_NAME} & 'XF', then save to open your dashboard.`,
    );
    // The saved vehicle is armed before the dashboard opens; this firmware answers POLL by
    // announcing its pages again.
    await click(app, "#learn-save");
    await waitText(app, "#page-title", "Live dashboard");
    assert.ok((await read(app, "#vehicle-banner .banner-text")).startsWith(`${MARKUP_NAME} & 'XF' · saved `));

    await show(app, "vehicle");
    assert.deepEqual(await all(app, "#profile-list .profile-card h3"), [`${MARKUP_NAME} & 'XF' SELECTED`]);
    await waitText(app, "#setup-message", STILL_DISCOVERING);

    // Clear the message, then let the firmware announce its pages again: the message stays away.
    await click(app, "#learn-back");
    await waitText(app, "#setup-message", "");
    const seen = logged().length;
    const pageAgain = await waitFor(
      () =>
        logged()
          .slice(seen)
          .findIndex((line) => line.includes('"type":"supported"')) + 1,
      { what: "pages announced again", timeout: 30000 },
    );
    const statusAfter = await waitFor(
      () =>
        logged()
          .slice(seen + pageAgain)
          .find((line) => line.includes('"type":"status"')),
      { what: "a status after those pages" },
    );
    await show(app, "terminal");
    await waitFor(async () => (await read(app, "#console")).includes(statusAfter), { what: "the status on screen" });
    await show(app, "vehicle");
    assert.equal(await read(app, "#setup-message"), "");

    assert.equal(await app.driver.executeScript("return window.__pwned ?? null"), null);
    assert.equal(await app.driver.executeScript("return document.querySelectorAll('main img').length"), 0);
  });
});
