import { afterEach, describe, expect, it, vi } from "vitest";
import { CloudSession } from "../../cloud/cloud-session";
import { AUTH_STORAGE_KEY, SESSION_TOO_LARGE, SessionStore } from "../../cloud/session-store";
import { NOT_CONFIGURED } from "../../cloud/settings";
import { json, RecordedFetch } from "./recorded-fetch";

// The client builds its (unused) realtime channel at creation and needs a WebSocket class to exist;
// the test runtime has none. Nothing here ever opens one.
vi.stubGlobal("WebSocket", class {});

const BASE = "https://project.supabase.example";
const KEY = "sb_publishable_0123456789abcdefghijklmnopqrstu";
const authHeaders = {
  apikey: KEY,
  authorization: `Bearer ${KEY}`,
  "content-type": "application/json;charset=UTF-8",
  "x-supabase-api-version": "2024-01-01",
};

class MemorySecret {
  value: string | null = null;
  async readCloudSession() {
    return this.value;
  }
  async writeCloudSession(value: string) {
    this.value = value;
  }
  async clearCloudSession() {
    this.value = null;
  }
}

function session(expiresInSeconds: number, token = "access-1") {
  return {
    access_token: token,
    token_type: "bearer",
    expires_in: expiresInSeconds,
    expires_at: Math.round(Date.now() / 1000) + expiresInSeconds,
    refresh_token: `refresh-of-${token}`,
    user: { id: "u-1", email: "driver@example.test" },
  };
}

function setup(stored?: unknown) {
  const net = new RecordedFetch();
  const secret = new MemorySecret();
  if (stored !== undefined) secret.value = typeof stored === "string" ? stored : JSON.stringify(stored);
  const storage = new SessionStore(secret, () => {
    throw new Error("the secret store answered");
  });
  const cloud = new CloudSession({
    settings: { supabaseUrl: ` ${BASE} `, supabaseAnonKey: ` ${KEY} ` },
    storage,
    fetch: net.fetch,
  });
  return { net, secret, cloud };
}

describe("sign-in", () => {
  it("sends the trimmed e-mail and the password as typed, and stores the session", async () => {
    const { net, secret, cloud } = setup();
    net.answer("grant_type=password", json(200, session(3600)));
    await expect(cloud.signIn("  driver@example.test \t", "  pass word ")).resolves.toBe("driver@example.test");
    expect(net.sent()).toEqual([
      {
        url: `${BASE}/auth/v1/token?grant_type=password`,
        method: "POST",
        headers: authHeaders,
        body: JSON.stringify({ email: "driver@example.test", password: "  pass word ", gotrue_meta_security: {} }),
      },
    ]);
    expect(JSON.parse(secret.value ?? "null")).toMatchObject({
      access_token: "access-1",
      refresh_token: "refresh-of-access-1",
    });
  });

  it.each([
    [
      "the service's own message",
      json(400, { code: 400, error_code: "invalid_credentials", msg: "Invalid login credentials" }),
      "Invalid login credentials",
    ],
    [
      "an error_description",
      json(400, { error: "invalid_grant", error_description: "Email not confirmed" }),
      "Email not confirmed",
    ],
    ["a session without a user", json(200, { ...session(3600), user: null }), "Auth session or user missing"],
    ["a gateway failure's status", { status: 503, body: "<html>down</html>" }, "HTTP 503"],
  ])("fails with %s and stores nothing", async (_label, answer, message) => {
    const { net, secret, cloud } = setup();
    net.answer("grant_type=password", answer);
    await expect(cloud.signIn("driver@example.test", "wrong")).rejects.toThrow(message);
    expect(secret.value).toBeNull();
  });

  it("says sign-in is not configured when either setting is blank", async () => {
    const cloud = new CloudSession({
      settings: { supabaseUrl: BASE, supabaseAnonKey: "   " },
      storage: new SessionStore(new MemorySecret(), () => {}),
    });
    await expect(cloud.signIn("a@b.c", "x")).rejects.toThrow(NOT_CONFIGURED);
    await expect(cloud.callProcedure("list_obd_vehicles", {})).resolves.toEqual({
      data: null,
      error: { message: NOT_CONFIGURED },
    });
    await expect(cloud.currentEmail()).resolves.toBeNull();
  });
});

describe("stored session", () => {
  it("refreshes a session that expires in 60 s before the look-up answers", async () => {
    const { net, secret, cloud } = setup(session(60));
    net.answer("grant_type=refresh_token", json(200, session(3600, "access-2")));
    await expect(cloud.currentEmail()).resolves.toBe("driver@example.test");
    expect(net.sent()).toEqual([
      {
        url: `${BASE}/auth/v1/token?grant_type=refresh_token`,
        method: "POST",
        headers: authHeaders,
        body: JSON.stringify({ refresh_token: "refresh-of-access-1" }),
      },
    ]);
    expect(JSON.parse(secret.value ?? "null").access_token).toBe("access-2");
  });

  it("leaves a session that expires in 10 minutes alone", async () => {
    const { net, cloud } = setup(session(600));
    await expect(cloud.currentEmail()).resolves.toBe("driver@example.test");
    expect(net.requests).toEqual([]);
  });

  it("reads a stored value that is not JSON as no session", async () => {
    const { net, cloud } = setup("{not json");
    await expect(cloud.currentEmail()).resolves.toBeNull();
    expect(net.requests).toEqual([]);
  });

  it("removes a stored session without a refresh token", async () => {
    const { secret, cloud } = setup({ ...session(3600), refresh_token: undefined });
    await expect(cloud.currentEmail()).resolves.toBeNull();
    expect(secret.value).toBeNull();
  });
});

describe("sign-out", () => {
  const logout = (token: string) => ({
    url: `${BASE}/auth/v1/logout?scope=global`,
    method: "POST",
    headers: { ...authHeaders, authorization: `Bearer ${token}` },
    body: null,
  });

  it.each([
    ["the service agrees", { status: 204 }],
    ["the token is already refused", json(401, { msg: "invalid JWT" })],
    ["the service cannot be reached", { networkError: "Load failed" }],
  ])("forgets the session when %s", async (_label, answer) => {
    const { net, secret, cloud } = setup(session(3600));
    net.answer("/logout", answer);
    await cloud.signOut();
    expect(net.sent()).toEqual([logout("access-1")]);
    expect(secret.value).toBeNull();
    await expect(cloud.currentEmail()).resolves.toBeNull();
  });

  it("sends nothing without a session", async () => {
    const { net, cloud } = setup();
    await cloud.signOut();
    expect(net.requests).toEqual([]);
  });

  describe("with an expired access token", () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it.each([
      ["the service cannot be reached", { networkError: "Load failed" }],
      ["the service refuses the refresh token", json(400, { msg: "Invalid Refresh Token: Already Used" })],
      ["the service fails", { status: 503, body: "" }],
    ] as const)("forgets the session when %s", async (_label, answer) => {
      vi.useFakeTimers();
      const { net, secret, cloud } = setup(session(-60));
      // The client retries a refresh that did not reach the service for up to 30 s.
      for (let attempt = 0; attempt < 12; attempt++) net.answer("grant_type=refresh_token", answer);
      const signingOut = cloud.signOut();
      await vi.advanceTimersByTimeAsync(31_000);
      await signingOut;
      expect(secret.value).toBeNull();
      expect(net.requests.filter((r) => r.url.includes("/logout"))).toEqual([]);
      await expect(cloud.currentEmail()).resolves.toBeNull();
    });
  });
});

describe("callProcedure", () => {
  const rpc = `${BASE}/rest/v1/rpc/list_obd_vehicles`;

  it("sends the parameters with the session's token, or the publishable key without one", async () => {
    for (const [stored, bearer] of [
      [session(3600), "access-1"],
      [undefined, KEY],
    ] as const) {
      const { net, cloud } = setup(stored);
      net.answer("/rpc/", json(200, []));
      await cloud.callProcedure("list_obd_vehicles", { p_search: "golf" });
      expect(net.sent()).toEqual([
        {
          url: rpc,
          method: "POST",
          headers: {
            apikey: KEY,
            authorization: `Bearer ${bearer}`,
            "content-type": "application/json",
            "content-profile": "public",
          },
          body: JSON.stringify({ p_search: "golf" }),
        },
      ]);
    }
  });

  it.each([
    ["2xx JSON", { status: 200, body: '[{"id":"a"}]' }, { data: [{ id: "a" }], error: null }],
    ["2xx empty", { status: 204 }, { data: null, error: null }],
    ["2xx not JSON", { status: 200, body: "hello" }, { data: null, error: { message: "hello" } }],
    [
      "error with JSON",
      json(400, { code: "23514", details: null, hint: null, message: "check failed" }),
      { data: null, error: { message: "check failed" } },
    ],
    ["error without JSON", { status: 502, body: "Bad gateway" }, { data: null, error: { message: "Bad gateway" } }],
    ["404 with an array", json(404, []), { data: [], error: null }],
    ["404 empty", { status: 404, body: "" }, { data: null, error: null }],
    ["network failure", { networkError: "Load failed" }, { data: null, error: { message: "TypeError: Load failed" } }],
  ] as const)("answers %s", async (_label, answer, outcome) => {
    const { net, cloud } = setup();
    net.answer("/rpc/", answer);
    await expect(cloud.callProcedure("list_obd_vehicles", { p_search: "" })).resolves.toEqual(outcome);
    expect(net.requests).toHaveLength(1);
  });
});

describe("session store", () => {
  it("keeps the session in memory and says so once when no secret service answers", async () => {
    const notices: string[] = [];
    const store = new SessionStore(
      {
        readCloudSession: () => Promise.reject("The desktop secret store is not available"),
        writeCloudSession: () => Promise.reject("unreachable"),
        clearCloudSession: () => Promise.reject("unreachable"),
      },
      (reason) => notices.push(reason),
    );
    expect(await store.getItem(AUTH_STORAGE_KEY)).toBeNull();
    await store.setItem(AUTH_STORAGE_KEY, "session");
    expect(await store.getItem(AUTH_STORAGE_KEY)).toBe("session");
    await store.removeItem(AUTH_STORAGE_KEY);
    expect(await store.getItem(AUTH_STORAGE_KEY)).toBeNull();
    expect(notices).toEqual(["The desktop secret store is not available"]);
  });

  it("clears the secret store's entry at sign-out once it answers again", async () => {
    const secret = new MemorySecret();
    secret.value = "session of an earlier run";
    let reads = 0;
    const notices: string[] = [];
    const store = new SessionStore(
      {
        readCloudSession: () => (reads++ === 0 ? Promise.reject("no answer") : secret.readCloudSession()),
        writeCloudSession: (value) => secret.writeCloudSession(value),
        clearCloudSession: () => secret.clearCloudSession(),
      },
      (reason) => notices.push(reason),
    );
    expect(await store.getItem(AUTH_STORAGE_KEY)).toBeNull();
    await store.setItem(AUTH_STORAGE_KEY, "session");
    expect(secret.value).toBe("session of an earlier run");
    await store.removeItem(AUTH_STORAGE_KEY);
    expect([secret.value, await store.getItem(AUTH_STORAGE_KEY), notices]).toEqual([null, null, ["no answer"]]);
  });

  it("keeps a session refused for size for this run without calling the store missing", async () => {
    const secret = new MemorySecret();
    secret.value = "older session";
    const notices: string[] = [];
    const store = new SessionStore(
      {
        readCloudSession: () => secret.readCloudSession(),
        writeCloudSession: (value) =>
          value.length > 10 ? Promise.reject(SESSION_TOO_LARGE) : secret.writeCloudSession(value),
        clearCloudSession: () => secret.clearCloudSession(),
      },
      (reason) => notices.push(reason),
    );
    await store.setItem(AUTH_STORAGE_KEY, "a large session");
    expect([await store.getItem(AUTH_STORAGE_KEY), secret.value, notices]).toEqual(["a large session", null, []]);
    await store.setItem(AUTH_STORAGE_KEY, "small");
    expect([await store.getItem(AUTH_STORAGE_KEY), secret.value]).toEqual(["small", "small"]);
  });

  it("keeps keys other than the session out of the secret store", async () => {
    const secret = new MemorySecret();
    const store = new SessionStore(secret, () => {});
    await store.setItem(`${AUTH_STORAGE_KEY}-code-verifier`, "v");
    expect(secret.value).toBeNull();
    expect(await store.getItem(`${AUTH_STORAGE_KEY}-code-verifier`)).toBe("v");
  });
});
