// The cloud settings reach the real window from the start-up environment: the page may reach
// exactly the configured origin and nothing else, and the session goes to the secret store,
// never into the local store's files.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startLocalCloud } from "../tools/local-cloud/service.mjs";
import { launch } from "./lib/app.mjs";
import { startSecretService } from "./lib/secret-service.mjs";

let service;
let secrets;
let app;
let other;
let otherHits = 0;

function filesUnder(folder) {
  let found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    found = statSync(path).isDirectory() ? [...found, ...filesUnder(path)] : [...found, path];
  }
  return found;
}

before(async () => {
  service = await startLocalCloud();
  secrets = await startSecretService();
  other = createServer((_req, res) => {
    otherHits++;
    res.writeHead(200, { "Access-Control-Allow-Origin": "*" }).end("[]");
  });
  await new Promise((done) => other.listen(0, "127.0.0.1", done));
  app = await launch({
    env: { ...secrets.env, ZELKOBD_SUPABASE_URL: service.url, ZELKOBD_SUPABASE_ANON_KEY: service.anonKey },
  });
});

after(async () => {
  await app?.stop();
  await secrets?.stop();
  await service?.close();
  other?.closeAllConnections();
  other?.close();
});

const pageFetch = (url, init) =>
  app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0], arguments[1]).then(
       async (res) => done({ status: res.status, body: await res.text() }),
       (error) => done({ error: String(error) }));`,
    url,
    init,
  );

test("the page reaches the configured origin and no other", async () => {
  const settings = await app.driver.executeScript("return window.zelkHost.cloud");
  assert.deepEqual(settings, { supabaseUrl: service.url, supabaseAnonKey: service.anonKey });

  const allowed = await pageFetch(`${service.url}/rest/v1/rpc/list_obd_vehicles`, {
    method: "POST",
    headers: {
      apikey: service.anonKey,
      Authorization: `Bearer ${service.anonKey}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({ p_search: "" }),
  });
  assert.deepEqual(allowed, { status: 200, body: "[]" });

  const refused = await pageFetch(`http://127.0.0.1:${other.address().port}/`, {});
  assert.ok(refused.error, `expected a refusal, got ${JSON.stringify(refused)}`);
  assert.equal(otherHits, 0);
});

test("the session lives in the secret store, not in the local store's files", async () => {
  const marker = `{"refresh_token":"marker-${Date.now()}"}`;
  assert.deepEqual(await app.invoke("write_cloud_session", { value: marker }), { ok: true, value: null });
  assert.deepEqual(await app.invoke("read_cloud_session"), { ok: true, value: marker });
  for (const file of filesUnder(app.home)) {
    assert.ok(!readFileSync(file).includes(marker), `${file} holds the session`);
  }
  assert.deepEqual(await app.invoke("clear_cloud_session"), { ok: true, value: null });
  assert.deepEqual(await app.invoke("read_cloud_session"), { ok: true, value: null });
});
