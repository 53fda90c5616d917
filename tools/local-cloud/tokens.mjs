// HS256 JSON Web Tokens: what the local service signs its access tokens with and checks them by.
import { createHmac, timingSafeEqual } from "node:crypto";

const base64url = (data) => Buffer.from(data).toString("base64url");

export function signToken(payload, secret) {
  const head = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = base64url(JSON.stringify(payload));
  const signature = createHmac("sha256", secret).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${signature}`;
}

// The payload of a token signed with `secret` that has not expired at `nowSeconds`, or the reason
// it is refused.
export function verifyToken(token, secret, nowSeconds) {
  const parts = token.split(".");
  if (parts.length !== 3) return { error: "Expected 3 parts in JWT; got " + parts.length };
  const [head, body, signature] = parts;
  let header;
  let payload;
  try {
    header = JSON.parse(Buffer.from(head, "base64url").toString("utf8"));
    payload = JSON.parse(Buffer.from(body, "base64url").toString("utf8"));
  } catch {
    return { error: "JWT cryptographic operation failed" };
  }
  if (header?.alg !== "HS256") return { error: "JWT cryptographic operation failed" };
  const expected = createHmac("sha256", secret).update(`${head}.${body}`).digest();
  const given = Buffer.from(signature, "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    return { error: "JWT cryptographic operation failed" };
  }
  if (typeof payload?.exp !== "number" || payload.exp <= nowSeconds) return { error: "JWT expired" };
  return { payload };
}
