// The program's cloud code against the local service and its real engine: what one user
// publishes, another finds and takes; sessions refresh and end.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startLocalCloud, type LocalCloud } from "../../../tools/local-cloud/service.mjs";
import { listCatalogVehicles, saveCatalogVehicle, selectCatalogVehicle, catalogToProfile } from "../../cloud/catalog";
import { CloudSession } from "../../cloud/cloud-session";
import { SessionStore } from "../../cloud/session-store";
import { isValidProfile } from "../../vehicle/profile";
import { profile } from "../vehicle/fixtures";
import { customReading } from "../support/custom-reading";

vi.stubGlobal("WebSocket", class {}); // the client's unused realtime channel wants the class

const gearOil = customReading({
  id: "gear-oil",
  name: "Gearbox oil",
  formula: "(A*256+B)/10-40",
  max: 160,
  decimals: 1,
});
const startupLimitMs = 180_000; // the engine's start, see tools/local-cloud/database.mjs
const users = [
  { email: "one@example.test", password: "first password" },
  { email: "two@example.test", password: "second password" },
];

let service: LocalCloud;
beforeAll(async () => {
  service = await startLocalCloud({ users, tokenLifetimeSeconds: 60 }); // first sessions are short
}, startupLimitMs);
afterAll(() => service?.close());

function client() {
  let secret: string | null = null;
  const storage = new SessionStore(
    {
      readCloudSession: async () => secret,
      writeCloudSession: async (value) => {
        secret = value;
      },
      clearCloudSession: async () => {
        secret = null;
      },
    },
    () => {},
  );
  const cloud = new CloudSession({ settings: { supabaseUrl: service.url, supabaseAnonKey: service.anonKey }, storage });
  return { cloud, stored: () => secret, call: cloud.callProcedure.bind(cloud) };
}

describe("against the local service", () => {
  it("publishes as one user and lets the other find and take it, but not the private one", async () => {
    const one = client();
    await expect(one.cloud.signIn(" one@example.test ", "first password")).resolves.toBe("one@example.test");
    const base = { make: "Skoda", model: "Octavia", year: 2015, engineLabel: null };
    const published = await saveCatalogVehicle(one.call, {
      ...base,
      name: "Shared car",
      visibility: "published",
      profile: profile({ customReadings: [gearOil] }),
    });
    await saveCatalogVehicle(one.call, { ...base, name: "Hidden car", visibility: "private", profile: profile() });
    await one.cloud.signOut();
    expect(one.stored()).toBeNull();

    const two = client();
    await expect(two.cloud.signIn("two@example.test", "wrong")).rejects.toThrow("Invalid login credentials");
    await two.cloud.signIn("two@example.test", "second password");
    const found = await listCatalogVehicles(two.call, "octavia");
    expect(found.map((entry) => entry.name)).toEqual(["Shared car"]);
    await selectCatalogVehicle(two.call, published.id);
    const local = catalogToProfile(found[0]!, Date.now(), isValidProfile);
    expect(local?.ecus).toEqual(profile().ecus);
    expect(local?.id).toBe(published.id);
    expect(local?.customReadings).toEqual([gearOil]);
  });

  it("refreshes a session that expires within 90 s before the look-up answers", async () => {
    // The session of an earlier run, stored as about to expire. The client that signed in keeps
    // running here (a real restart ends it), so its own session is long and it never refreshes.
    service.setTokenLifetime(3600);
    const first = client();
    await first.cloud.signIn("one@example.test", "first password");
    const old = JSON.parse(first.stored() ?? "null");
    let stored: string | null = JSON.stringify({ ...old, expires_at: Math.floor(Date.now() / 1000) + 60 });
    const sent: string[] = [];
    const later = new CloudSession({
      settings: { supabaseUrl: service.url, supabaseAnonKey: service.anonKey },
      // Only this client's requests: the other clients of this file refresh on their own timers.
      fetch: async (input, init) => {
        const url = new URL(String(input));
        sent.push(`${init?.method ?? "GET"} ${url.pathname}${url.search}`);
        return fetch(input, init);
      },
      storage: new SessionStore(
        {
          readCloudSession: async () => stored,
          writeCloudSession: async (value) => {
            stored = value;
          },
          clearCloudSession: async () => {
            stored = null;
          },
        },
        () => {},
      ),
    });
    await expect(later.currentEmail()).resolves.toBe("one@example.test");
    expect(JSON.parse(stored ?? "null").refresh_token).not.toBe(old.refresh_token);
    expect(sent).toEqual(["POST /auth/v1/token?grant_type=refresh_token"]);
  });
});
