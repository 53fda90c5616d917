// The local service's accounts and sessions: password sign-in, single-use rotating refresh
// tokens (a spent one sent again ends its whole session, as the hosted service does), sign-out
// that ends every session of the user, and signed, expiring access tokens.
import { createHash, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { signToken, verifyToken } from "./tokens.mjs";

const digest = (text) => createHash("sha256").update(text, "utf8").digest();

// Spent refresh tokens remembered to spot a reuse; the oldest are forgotten beyond this many.
const spentTokenLimit = 4096;

export class Accounts {
  // users: [{ email, password }]; nowMs: the clock; issuer: the auth endpoint's address.
  constructor({ users, jwtSecret, tokenLifetimeSeconds, nowMs, issuer }) {
    this.jwtSecret = jwtSecret;
    this.lifetime = tokenLifetimeSeconds;
    this.nowMs = nowMs;
    this.issuer = issuer;
    this.users = users.map(({ email, password }) => ({
      id: randomUUID(),
      email: email.toLowerCase(),
      passwordDigest: digest(password),
    }));
    this.refreshTokens = new Map(); // token -> { userId, sessionId }
    this.spentTokens = new Map(); // token -> sessionId
  }

  signInWithPassword(email, password) {
    const user = this.users.find((u) => u.email === String(email ?? "").toLowerCase());
    const given = digest(String(password ?? ""));
    // Compare even for an unknown address so the answer time does not tell which ones exist.
    const match = timingSafeEqual(given, user ? user.passwordDigest : digest(randomUUID()));
    if (!user || !match) return { status: 400, error: "invalid_credentials", msg: "Invalid login credentials" };
    return { session: this.#issue(user, randomUUID()) };
  }

  refresh(refreshToken) {
    if (typeof refreshToken !== "string") {
      return { status: 400, error: "bad_json", msg: "Could not read refresh token grant params" };
    }
    const spent = this.spentTokens.get(refreshToken);
    if (spent !== undefined) {
      this.#endSessions((entry) => entry.sessionId === spent);
      return { status: 400, error: "refresh_token_already_used", msg: "Invalid Refresh Token: Already Used" };
    }
    const entry = this.refreshTokens.get(refreshToken);
    const user = entry && this.users.find((u) => u.id === entry.userId);
    if (!entry || !user) {
      return { status: 400, error: "refresh_token_not_found", msg: "Invalid Refresh Token: Refresh Token Not Found" };
    }
    this.refreshTokens.delete(refreshToken);
    this.spentTokens.set(refreshToken, entry.sessionId);
    if (this.spentTokens.size > spentTokenLimit) this.spentTokens.delete(this.spentTokens.keys().next().value);
    return { session: this.#issue(user, entry.sessionId) };
  }

  // Ends every session of the token's user ("global" scope).
  signOut(accessToken) {
    const claims = this.claims(accessToken);
    if (claims.error) return { status: 401, error: "bad_jwt", msg: `invalid JWT: ${claims.error}` };
    this.#endSessions((entry) => entry.userId === claims.payload.sub);
    return {};
  }

  user(accessToken) {
    const claims = this.claims(accessToken);
    if (claims.error) return { status: 401, error: "bad_jwt", msg: `invalid JWT: ${claims.error}` };
    const user = this.users.find((u) => u.id === claims.payload.sub);
    if (!user) return { status: 403, error: "user_not_found", msg: "User from sub claim in JWT does not exist" };
    return { user: this.#userRecord(user) };
  }

  claims(accessToken) {
    return verifyToken(accessToken, this.jwtSecret, Math.floor(this.nowMs() / 1000));
  }

  // Forgets the live refresh tokens of the matching sessions, and their spent ones.
  #endSessions(matches) {
    const ended = new Set();
    for (const [token, entry] of this.refreshTokens) {
      if (!matches(entry)) continue;
      ended.add(entry.sessionId);
      this.refreshTokens.delete(token);
    }
    for (const [token, sessionId] of this.spentTokens) if (ended.has(sessionId)) this.spentTokens.delete(token);
  }

  #issue(user, sessionId) {
    const now = Math.floor(this.nowMs() / 1000);
    const expiresAt = now + this.lifetime;
    const accessToken = signToken(
      {
        aud: "authenticated",
        iss: this.issuer,
        sub: user.id,
        email: user.email,
        role: "authenticated",
        session_id: sessionId,
        iat: now,
        exp: expiresAt,
      },
      this.jwtSecret,
    );
    const refreshToken = randomBytes(24).toString("base64url");
    this.refreshTokens.set(refreshToken, { userId: user.id, sessionId });
    return {
      access_token: accessToken,
      token_type: "bearer",
      expires_in: this.lifetime,
      expires_at: expiresAt,
      refresh_token: refreshToken,
      user: this.#userRecord(user),
    };
  }

  #userRecord(user) {
    return { id: user.id, aud: "authenticated", role: "authenticated", email: user.email };
  }
}
