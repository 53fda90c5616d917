// The cloud account and the shared catalog in the real window, against the local catalog
// service and a private Secret Service: one driver publishes a discovered vehicle, the other
// finds it and uses it; sessions live in the secret store, refresh at start-up and end even
// when the service is gone.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { demoUsers, startLocalCloud } from "../tools/local-cloud/service.mjs";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, connectSimulated, isDisabled, read, show, simOption, waitText as waitTextFor } from "./lib/window.mjs";
import { startSecretService } from "./lib/secret-service.mjs";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">';
const [one, two] = demoUsers;

// Texts that wait on the catalog service get a longer deadline.
const waitText = (app, selector, expected) => waitTextFor(app, selector, expected, { timeout: 30000 });

async function type(app, id, text) {
  const field = await app.driver.findElement(By.id(id));
  await field.clear();
  if (text) await field.sendKeys(text);
}

async function signIn(app, email, password) {
  await show(app, "vehicle");
  await type(app, "account-email", email);
  await type(app, "account-password", password);
  await click(app, "#account-sign-in");
}

const signedInText = (email) => `Signed in as ${email}. Catalog saves use this account.`;

function heard(log, from = 0) {
  try {
    return readFileSync(log, "utf8").slice(from).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

describe("cloud account and catalog", () => {
  let service;
  let secrets;
  let app;
  let scratch;
  let log;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "zelk-cloud-"));
    log = join(scratch, "commands.log");
    service = await startLocalCloud();
    secrets = await startSecretService();
    app = await launch({
      args: [`--simulate=scan=4,command-log=${simOption(log)}`],
      env: { ...secrets.env, ZELKOBD_SUPABASE_URL: service.url, ZELKOBD_SUPABASE_ANON_KEY: service.anonKey },
    });
  });

  after(async () => {
    await app?.stop();
    await secrets?.stop();
    await service?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const storedSession = async () => (await app.invoke("read_cloud_session")).value;

  test("a wrong password shows the service's message and leaves the card signed out", async () => {
    await signIn(app, one.email, "not the password");
    await waitText(app, "#setup-message", "Invalid login credentials");
    assert.equal(await read(app, "#account-status"), "Sign in to save this vehicle.");
    assert.equal(await storedSession(), null);
  });

  test("the first driver discovers the vehicle and saves it to the catalog as published", async () => {
    await signIn(app, ` ${one.email} `, one.password);
    await waitText(app, "#account-status", signedInText(one.email));
    await connectSimulated(app);
    await show(app, "vehicle");
    await type(app, "vehicle-name", MARKUP_NAME);
    await type(app, "vehicle-make", "Skoda");
    await type(app, "vehicle-model", "Octavia");
    await type(app, "vehicle-year", "2015");
    await click(app, '#vehicle-visibility input[value="published"]');
    await waitFor(async () => !(await isDisabled(app, "#learn-start")), { what: "Discover enabled" });
    await click(app, "#learn-start");
    await waitText(app, "#setup-result-title", "Your vehicle profile is ready");
    await click(app, "#learn-cloud");
    await waitText(app, "#page-title", "Live dashboard");
    await show(app, "vehicle");
    assert.equal(await read(app, "#setup-message"), `Saved ${MARKUP_NAME} to the catalog.`);
    assert.deepEqual(
      await app.driver.executeScript(
        "return [...document.querySelectorAll('#catalog-list h3')].map((e) => e.textContent)",
      ),
      [MARKUP_NAME],
    );
    assert.equal(
      await app.driver.executeScript(
        "return window.__pwned === undefined && !document.querySelector('#catalog-list img')",
      ),
      true,
    );
  });

  test("the session is in the secret store, not in the local store's files", async () => {
    const session = JSON.parse(await storedSession());
    assert.equal(session.user.email, one.email);
    for (const file of filesUnder(app.home)) {
      assert.ok(!readFileSync(file).includes(session.refresh_token), `${file} holds the refresh token`);
    }
  });

  test("signing out forgets the session and keeps the profiles", async () => {
    const profilesBefore = await app.driver.executeScript("return localStorage.getItem(arguments[0])", PROFILES_KEY);
    await click(app, "#account-sign-out");
    await waitText(app, "#setup-message", "Signed out. Profiles on this computer are unchanged.");
    assert.equal(await read(app, "#account-status"), "Sign in to save this vehicle.");
    assert.equal(await storedSession(), null);
    assert.equal(
      await app.driver.executeScript("return localStorage.getItem(arguments[0])", PROFILES_KEY),
      profilesBefore,
    );
  });

  test("the second driver finds the published vehicle and uses it: stored at the front and armed", async () => {
    await signIn(app, two.email, two.password);
    await waitText(app, "#account-status", signedInText(two.email));
    await type(app, "catalog-search", "octavia");
    await click(app, "#catalog-find");
    await waitText(app, "#setup-message", "Found 1 vehicle.");
    const from = readFileSync(log, "utf8").length;
    await click(app, "[data-use-catalog]");
    await waitText(app, "#page-title", "Live dashboard");
    await waitFor(() => heard(log, from).includes("POLL"), { what: "POLL in the command log" });
    const commands = heard(log, from);
    assert.equal(commands[0], "CLEAR");
    assert.ok(
      commands.slice(1, -1).every((c) => /^MASK 7E[89] \d \d+$/.test(c)),
      commands.join(" | "),
    );
    assert.equal(commands.at(-1), "POLL");
    const id = await app.driver.executeScript("return document.querySelector('[data-use-catalog]').dataset.useCatalog");
    const profiles = JSON.parse(
      await app.driver.executeScript("return localStorage.getItem(arguments[0])", PROFILES_KEY),
    );
    assert.equal(profiles[0].id, id);
    assert.equal(profiles[0].name, MARKUP_NAME);
  });

  test("a stored session that expires in 60 s is refreshed before start-up finishes", async () => {
    await show(app, "vehicle");
    await click(app, "#account-sign-out");
    await waitText(app, "#setup-message", "Signed out. Profiles on this computer are unchanged.");
    await app.driver.quit();
    app.driver = undefined;
    // A session of 60 s put where the program keeps it, while the program is closed (a running
    // window would refresh it on its own timer).
    service.setTokenLifetime(60);
    const shortLived = await (
      await fetch(`${service.url}/auth/v1/token?grant_type=password`, {
        method: "POST",
        headers: { apikey: service.anonKey, "Content-Type": "application/json" },
        body: JSON.stringify({ email: two.email, password: two.password }),
      })
    ).json();
    await secrets.store(JSON.stringify(shortLived));
    service.setTokenLifetime(3600);
    const from = service.requests.length;
    await app.start();
    await show(app, "vehicle");
    await waitText(app, "#account-status", signedInText(two.email));
    // The window asks before each cross-origin call (OPTIONS); only the calls themselves count.
    const calls = service.requests
      .slice(from)
      .filter((r) => r.method === "POST")
      .map((r) => r.path);
    assert.deepEqual(calls, ["/auth/v1/token?grant_type=refresh_token", "/rest/v1/rpc/list_obd_vehicles"]);
    const refreshed = JSON.parse(await storedSession());
    assert.notEqual(refreshed.refresh_token, shortLived.refresh_token);
    assert.ok(refreshed.expires_at > shortLived.expires_at + 3000);
    await waitFor(async () => (await read(app, "#catalog-list h3")) === MARKUP_NAME, {
      what: "the catalog after start-up",
    });
  });

  test("signing out while the service is gone still forgets the session", async () => {
    await service.close();
    service = undefined;
    await click(app, "#account-sign-out");
    await waitText(app, "#setup-message", "Signed out. Profiles on this computer are unchanged.");
    assert.equal(await storedSession(), null);
  });
});
