// The local service over HTTP: what the program's client sends and what it relies on back.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalCloud } from "../service.mjs";

const startupLimitMs = 180_000; // the engine's start, see database.mjs

let service;
let now = Date.UTC(2026, 11, 15, 9, 0, 0);
const users = [
  { email: "one@example.test", password: " spaced pass " },
  { email: "two@example.test", password: "second" },
];

beforeAll(async () => {
  service = await startLocalCloud({ users, tokenLifetimeSeconds: 60, nowMs: () => now });
}, startupLimitMs);
afterAll(() => service?.close());

function post(path, body, headers = {}) {
  return fetch(service.url + path, {
    method: "POST",
    headers: { apikey: service.anonKey, "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

async function signIn(email, password) {
  const res = await post("/auth/v1/token?grant_type=password", { email, password, gotrue_meta_security: {} });
  return { status: res.status, body: await res.json() };
}

const ecus = [{ id: 2024, pages: [0], supported: [12], observed: [12], metrics: [] }];
const save = (token, name, visibility) =>
  post(
    "/rest/v1/rpc/save_obd_vehicle",
    {
      p_id: null,
      p_make: "Skoda",
      p_model: "Fabia",
      p_year: 2010,
      p_engine_label: "",
      p_name: name,
      p_visibility: visibility,
      p_primary_ecu: 2024,
      p_complete: true,
      p_duration_seconds: 60,
      p_rpm_max: 7000,
      p_speed_max: 200,
      p_profile: { ecus },
      p_learning: null,
    },
    { Authorization: `Bearer ${token}`, "Content-Profile": "public" },
  );

describe("local catalog service", () => {
  it("signs in with the exact password and answers a session with its expiry", async () => {
    const ok = await signIn("one@example.test", " spaced pass ");
    expect(ok.status).toBe(200);
    expect(ok.body).toMatchObject({
      token_type: "bearer",
      expires_in: 60,
      expires_at: now / 1000 + 60,
      user: { email: "one@example.test" },
    });
    for (const [email, password] of [
      ["one@example.test", "spaced pass"],
      ["nobody@example.test", "x"],
    ]) {
      const refused = await signIn(email, password);
      expect([refused.status, refused.body.msg]).toEqual([400, "Invalid login credentials"]);
    }
  });

  it("refuses requests without the publishable key", async () => {
    const res = await fetch(service.url + "/auth/v1/token?grant_type=password", {
      method: "POST",
      body: JSON.stringify({ email: "one@example.test", password: " spaced pass " }),
    });
    expect(res.status).toBe(401);
  });

  const refresh = async (token) => {
    const res = await post("/auth/v1/token?grant_type=refresh_token", { refresh_token: token });
    return { status: res.status, body: await res.json() };
  };

  it("rotates refresh tokens, and a spent one sent again ends that session only", async () => {
    const { body: session } = await signIn("two@example.test", "second");
    const { body: bystander } = await signIn("two@example.test", "second");
    const first = await refresh(session.refresh_token);
    expect(first.status).toBe(200);
    expect(first.body.refresh_token).not.toBe(session.refresh_token);
    const again = await refresh(session.refresh_token);
    expect([again.status, again.body.msg]).toEqual([400, "Invalid Refresh Token: Already Used"]);
    const successor = await refresh(first.body.refresh_token);
    expect([successor.status, successor.body.msg]).toEqual([400, "Invalid Refresh Token: Refresh Token Not Found"]);
    expect((await refresh(bystander.refresh_token)).status).toBe(200);
  });

  it.each([
    ["inside an array", (token) => [token]],
    ["inside an object", (token) => ({ token })],
    ["as a number", () => 42],
    ["as null", () => null],
  ])("refuses a refresh token sent %s and keeps the token good", async (_label, wrap) => {
    const { body: session } = await signIn("one@example.test", " spaced pass ");
    const refused = await refresh(wrap(session.refresh_token));
    expect([refused.status, refused.body.msg]).toEqual([400, "Could not read refresh token grant params"]);
    expect((await refresh(session.refresh_token)).status).toBe(200);
  });

  it("runs procedures under the caller's identity and refuses expired or forged tokens", async () => {
    const { body: one } = await signIn("one@example.test", " spaced pass ");
    const { body: two } = await signIn("two@example.test", "second");
    expect((await save(one.access_token, "One private", "private")).status).toBe(200);
    expect((await save(one.access_token, "One published", "published")).status).toBe(200);

    const list = async (token) => {
      const res = await post(
        "/rest/v1/rpc/list_obd_vehicles",
        { p_search: "one" },
        { Authorization: `Bearer ${token}` },
      );
      return (await res.json()).map((row) => row.name).sort();
    };
    expect(await list(one.access_token)).toEqual(["One private", "One published"]);
    expect(await list(two.access_token)).toEqual(["One published"]);
    expect(await list(service.anonKey)).toEqual(["One published"]);

    const forged = two.access_token.slice(0, -4) + "AAAA";
    const refused = await save(forged, "x", "private");
    expect([refused.status, (await refused.json()).message]).toEqual([401, "JWT cryptographic operation failed"]);

    now += 61_000;
    const expired = await save(one.access_token, "late", "private");
    expect([expired.status, (await expired.json()).message]).toEqual([401, "JWT expired"]);
  });

  it("answers a procedure without a result with no content, and an unknown one with 404", async () => {
    const { body: one } = await signIn("one@example.test", " spaced pass ");
    const auth = { Authorization: `Bearer ${one.access_token}` };
    const [row] = await (await save(one.access_token, "Chosen", "private")).json();
    const chosen = await post("/rest/v1/rpc/select_obd_vehicle", { p_vehicle_id: row.id, p_device_uuid: null }, auth);
    expect([chosen.status, await chosen.text()]).toEqual([204, ""]);
    const missing = await post("/rest/v1/rpc/drop_everything", {}, auth);
    expect(missing.status).toBe(404);
    expect((await missing.json()).code).toBe("PGRST202");
  });

  it("ends every session of the user at sign-out", async () => {
    const { body: session } = await signIn("two@example.test", "second");
    const out = await post("/auth/v1/logout?scope=global", undefined, {
      Authorization: `Bearer ${session.access_token}`,
    });
    expect(out.status).toBe(204);
    const refresh = await post("/auth/v1/token?grant_type=refresh_token", { refresh_token: session.refresh_token });
    expect(refresh.status).toBe(400);
  });
});
