// A local stand-in for the hosted project, on loopback only: the authentication endpoints the
// program uses and the catalog procedures running in a real PostgreSQL engine (PGlite).
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { Accounts } from "./accounts.mjs";
import { openCatalogDatabase } from "./database.mjs";
import { runProcedure } from "./procedures.mjs";

const bodyLimitBytes = 1 << 20; // a catalog save is a few KB; refuse anything near a megabyte

export const demoUsers = [
  { email: "driver.one@zelkobd.test", password: "demo-password-one" },
  { email: "driver.two@zelkobd.test", password: "demo-password-two" },
];

// A publishable key in the hosted format: "sb_publishable_" and 31 URL-safe characters.
export function newPublishableKey() {
  return "sb_publishable_" + randomBytes(24).toString("base64url").slice(0, 31);
}

// Starts the service. Options: port (0 picks a free one), users, jwtSecret and anonKey (random
// per start unless given), tokenLifetimeSeconds (3600), nowMs (the clock), db (an open
// database, else a fresh one). Resolves to { url, anonKey, requests, accounts, db,
// setTokenLifetime, close }.
export async function startLocalCloud(options = {}) {
  const nowMs = options.nowMs ?? (() => Date.now());
  const anonKey = options.anonKey ?? newPublishableKey();
  const jwtSecret = options.jwtSecret ?? randomBytes(32).toString("base64url");
  const db = options.db ?? (await openCatalogDatabase());
  const requests = [];
  let accounts;

  const server = createServer((req, res) => {
    handle(req, res).catch((error) => send(res, 500, { message: String(error?.message ?? error) }));
  });

  async function handle(req, res) {
    const url = new URL(req.url ?? "/", "http://localhost");
    requests.push({ method: req.method, path: url.pathname + url.search });
    if (req.method === "OPTIONS") return send(res, 204);
    if (req.headers.apikey !== anonKey) return send(res, 401, { message: "Invalid API key" });
    const bearer = /^Bearer (.+)$/i.exec(req.headers.authorization ?? "")?.[1] ?? "";
    const body = req.method === "POST" ? await readJson(req) : {};
    if (body === undefined) return send(res, 400, { code: "PGRST102", message: "Empty or invalid json" });

    if (url.pathname === "/auth/v1/token") {
      const grant = url.searchParams.get("grant_type");
      const outcome =
        grant === "password"
          ? accounts.signInWithPassword(body.email, body.password)
          : grant === "refresh_token"
            ? accounts.refresh(body.refresh_token)
            : { status: 400, error: "validation_failed", msg: "Unsupported grant type" };
      return outcome.session ? send(res, 200, outcome.session) : authError(res, outcome);
    }
    if (url.pathname === "/auth/v1/logout" && req.method === "POST") {
      const outcome = accounts.signOut(bearer);
      return outcome.status ? authError(res, outcome) : send(res, 204);
    }
    if (url.pathname === "/auth/v1/user" && req.method === "GET") {
      const outcome = accounts.user(bearer);
      return outcome.user ? send(res, 200, outcome.user) : authError(res, outcome);
    }
    const rpc = /^\/rest\/v1\/rpc\/([^/]+)$/.exec(url.pathname);
    if (rpc && req.method === "POST") {
      const profile = req.headers["content-profile"];
      if (profile !== undefined && profile !== "public") {
        return send(res, 406, { code: "PGRST106", message: "The schema must be one of the following: public" });
      }
      let claims = { role: "anon" };
      if (bearer !== anonKey) {
        const verified = accounts.claims(bearer);
        if (verified.error) {
          return send(res, 401, { code: "PGRST301", details: null, hint: null, message: verified.error });
        }
        claims = verified.payload;
      }
      if (typeof body !== "object" || body === null || Array.isArray(body)) {
        return send(res, 400, { code: "PGRST102", message: "Expected a JSON object of parameters" });
      }
      const answer = await runProcedure(db, claims, decodeURIComponent(rpc[1]), body);
      return send(res, answer.status, answer.body);
    }
    return send(res, 404, { message: "Not found" });
  }

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, "127.0.0.1", resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}`;
  accounts = new Accounts({
    users: options.users ?? demoUsers,
    jwtSecret,
    tokenLifetimeSeconds: options.tokenLifetimeSeconds ?? 3600,
    nowMs,
    issuer: `${url}/auth/v1`,
  });

  return {
    url,
    anonKey,
    requests,
    accounts,
    db,
    // Sessions issued from now on last this long (a test makes one short-lived, then normal).
    setTokenLifetime: (seconds) => {
      accounts.lifetime = seconds;
    },
    close: async () => {
      await new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
      if (!options.db) await db.close();
    },
  };
}

function authError(res, { status, error, msg }) {
  send(res, status, { code: status, error_code: error, msg });
}

// The hosted service admits any origin; the page's own policy decides where it may connect.
function send(res, status, body) {
  res.setHeader("Access-Control-Allow-Origin", "*");
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  res.setHeader(
    "Access-Control-Allow-Headers",
    "apikey, authorization, content-type, content-profile, accept-profile, prefer, x-client-info, x-supabase-api-version",
  );
  if (body === undefined) {
    res.writeHead(status).end();
    return;
  }
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8" }).end(JSON.stringify(body));
}

// The parsed JSON body; {} when empty; undefined when it is not JSON or too large.
async function readJson(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > bodyLimitBytes) return undefined;
    chunks.push(chunk);
  }
  const text = Buffer.concat(chunks).toString("utf8");
  if (text.trim() === "") return {};
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
