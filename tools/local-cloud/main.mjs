#!/usr/bin/env node
// Runs the local catalog service on loopback with two demo users and prints how to reach it.
// With --app <binary>, also starts the program configured against it (with the simulated
// vehicle) and stops the service when the program ends.
//
//   node tools/local-cloud/main.mjs [--port N] [--token-lifetime SECONDS] [--app build/zelkobd]
//
// ZELKOBD_LOCAL_CLOUD_JWT_SECRET sets the token signing secret (random per start otherwise).
import { spawn } from "node:child_process";
import { parseArgs } from "node:util";
import { demoUsers, startLocalCloud } from "./service.mjs";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "54321" },
    "token-lifetime": { type: "string", default: "3600" },
    app: { type: "string" },
  },
});

const positive = (text, what) => {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${what} must be a whole number: ${text}`);
  return n;
};

const service = await startLocalCloud({
  port: positive(values.port, "--port"),
  tokenLifetimeSeconds: positive(values["token-lifetime"], "--token-lifetime"),
  jwtSecret: process.env.ZELKOBD_LOCAL_CLOUD_JWT_SECRET || undefined,
});

console.log(`Local catalog service at ${service.url}`);
console.log(`  ZELKOBD_SUPABASE_URL=${service.url}`);
console.log(`  ZELKOBD_SUPABASE_ANON_KEY=${service.anonKey}`);
for (const user of demoUsers) console.log(`  demo user ${user.email}  password ${user.password}`);

let app = null;
const stop = async (code) => {
  await service.close();
  process.exit(code);
};
// Ctrl+C or a stop request ends the program first (it closes its window), then the service.
const onSignal = () => (app && app.exitCode === null ? app.kill("SIGTERM") : stop(0));
process.on("SIGINT", onSignal);
process.on("SIGTERM", onSignal);

if (values.app) {
  app = spawn(values.app, ["--simulate"], {
    stdio: "inherit",
    env: { ...process.env, ZELKOBD_SUPABASE_URL: service.url, ZELKOBD_SUPABASE_ANON_KEY: service.anonKey },
  });
  app.on("exit", (code) => stop(code ?? 0));
} else {
  console.log("Press Ctrl+C to stop.");
}
