// The catalog database for the local service and the tests: PostgreSQL (PGlite) with the hosted
// project's roles and auth functions, then every migration in name order. Each request runs in
// its own transaction under the caller's role and JWT claims, as the hosted service does.
import { createHash, randomUUID } from "node:crypto";
import { readFile, readdir, rename, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { PGlite } from "@electric-sql/pglite";
import { privateCacheFolder } from "./private-cache.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const migrations = join(here, "..", "..", "supabase", "migrations");

// Creating a cluster runs initdb inside WebAssembly, several times slower than loading one, so
// the migrated, still empty cluster is kept in this user's private cache folder under a name made
// from the SQL it ran and the engine's version; any change to either makes a new one. Without
// such a folder nothing is cached.
export async function openCatalogDatabase() {
  const scripts = [await readFile(join(here, "hosted-roles.sql"), "utf8")];
  const files = (await readdir(migrations)).filter((f) => f.endsWith(".sql")).sort();
  for (const file of files) scripts.push(await readFile(join(migrations, file), "utf8"));
  const engine = JSON.parse(
    await readFile(join(here, "..", "..", "node_modules", "@electric-sql", "pglite", "package.json"), "utf8"),
  ).version;
  const key = createHash("sha256")
    .update(JSON.stringify([engine, scripts]))
    .digest("hex")
    .slice(0, 16);
  const folder = privateCacheFolder();
  const cached = folder && join(folder, `zelkobd-catalog-${key}.tar`);

  const image = cached && (await readFile(cached).catch(() => null));
  if (image) return PGlite.create({ loadDataDir: new Blob([image]) });

  const db = await PGlite.create();
  for (const script of scripts) await db.exec(script);
  if (cached) {
    const dump = Buffer.from(await (await db.dumpDataDir("none")).arrayBuffer());
    const partial = `${cached}.${process.pid}.${randomUUID()}`;
    await writeFile(partial, dump, { mode: 0o600 });
    await rename(partial, cached);
  }
  return db;
}

// Runs `work(tx)` as the caller: role "authenticated" with `sub` for a signed-in user, "anon"
// otherwise. The role and claims are local to the transaction.
export async function asCaller(db, claims, work) {
  const role = claims.role === "authenticated" ? "authenticated" : "anon";
  return db.transaction(async (tx) => {
    await tx.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(claims)]);
    await tx.exec(`set local role ${role}`);
    return work(tx);
  });
}

// Calls a procedure with named parameters, as PostgREST does for /rpc/<name>. `name` and the
// parameter names must be plain identifiers; the values travel as bound parameters.
export async function callNamed(tx, name, params) {
  const identifier = /^[a-z_][a-z0-9_]*$/;
  if (!identifier.test(name)) throw new Error(`Invalid procedure name: ${name}`);
  const keys = Object.keys(params);
  for (const key of keys) if (!identifier.test(key)) throw new Error(`Invalid parameter: ${key}`);
  const args = keys.map((key, i) => `${key} => $${i + 1}`).join(", ");
  const values = keys.map((key) => encodeParam(params[key]));
  return tx.query(`select * from public.${name}(${args})`, values);
}

function encodeParam(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === "object") return JSON.stringify(value);
  return value;
}
