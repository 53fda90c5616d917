// Signing out in the real window after the access token has expired and the catalog service has
// gone away: the session is refreshed by nobody, yet signing out still forgets it, so the next
// start does not sign in on its own.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { demoUsers, startLocalCloud } from "../tools/local-cloud/service.mjs";
import { By, launch, waitFor } from "./lib/app.mjs";
import { click, read, show, waitText } from "./lib/window.mjs";
import { startSecretService } from "./lib/secret-service.mjs";

const [driver] = demoUsers;
// Short-lived sessions, so the stored one expires while the service is gone.
const tokenLifetimeSeconds = 5;

let service;
let secrets;
let app;

before(async () => {
  service = await startLocalCloud({ tokenLifetimeSeconds });
  secrets = await startSecretService();
  app = await launch({
    env: { ...secrets.env, ZELKOBD_SUPABASE_URL: service.url, ZELKOBD_SUPABASE_ANON_KEY: service.anonKey },
  });
});

after(async () => {
  await app?.stop();
  await secrets?.stop();
  await service?.close();
});

const storedSession = async () => (await app.invoke("read_cloud_session")).value;

async function type(id, text) {
  const field = await app.driver.findElement(By.id(id));
  await field.clear();
  await field.sendKeys(text);
}

test("signing out with an expired access token while the service is gone forgets the session", async () => {
  await show(app, "vehicle");
  await type("account-email", driver.email);
  await type("account-password", driver.password);
  await click(app, "#account-sign-in");
  await waitText(app, "#account-status", `Signed in as ${driver.email}. Catalog saves use this account.`, {
    timeout: 30000,
  });

  await service.close();
  service = undefined;
  await waitFor(
    async () => {
      const stored = JSON.parse((await storedSession()) ?? "null");
      return stored !== null && stored.expires_at * 1000 < Date.now();
    },
    { what: "the stored access token to expire", timeout: 30000 },
  );

  await click(app, "#account-sign-out");
  // The client first tries to refresh the session, retrying for up to 30 s.
  await waitText(app, "#setup-message", "Signed out. Profiles on this computer are unchanged.", { timeout: 60000 });
  assert.equal(await read(app, "#account-status"), "Sign in to save this vehicle.");
  assert.equal(await storedSession(), null);
});
