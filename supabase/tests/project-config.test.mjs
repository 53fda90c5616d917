// The folder as the Supabase CLI reads it for `supabase link` and `supabase db push`: a config it
// can parse that serves only the public schema, and migrations named the way it orders them.
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const folder = join(dirname(fileURLToPath(import.meta.url)), "..");

// TOML as the standard library's reader parses it, so a syntax slip fails here.
function readConfig() {
  const script = "import json, sys, tomllib; print(json.dumps(tomllib.load(open(sys.argv[1], 'rb'))))";
  return JSON.parse(execFileSync("python3", ["-c", script, join(folder, "config.toml")], { encoding: "utf8" }));
}

describe("supabase project folder", () => {
  it("has a config that names the project, serves public only and runs the migrations", () => {
    const config = readConfig();
    expect(config.project_id).toMatch(/^[a-z0-9_-]+$/);
    expect(config.api.schemas).toContain("public");
    expect(config.api.schemas).not.toContain("catalog_private");
    expect(Number.isInteger(config.db.major_version)).toBe(true);
    expect(config.db.migrations.enabled).toBe(true);
  });

  it("names each migration <timestamp>_<name>.sql with a version of its own", () => {
    const files = readdirSync(join(folder, "migrations"));
    for (const file of files) expect(file).toMatch(/^\d{14}_[a-z0-9_]+\.sql$/);
    const versions = files.map((file) => file.slice(0, 14));
    expect(new Set(versions).size).toBe(versions.length);
  });
});
