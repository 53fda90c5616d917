// What anyone holding the publishable key can do to the catalog table directly over the API, not
// only through the three procedures: each request under the caller's role and JWT claims.
import { beforeAll, describe, expect, it } from "vitest";
import { asCaller, callNamed, openCatalogDatabase } from "../../tools/local-cloud/database.mjs";

const account = (n) => ({ role: "authenticated", sub: `00000000-0000-4000-8000-${String(n).padStart(12, "0")}` });
const owner = account(1);
const other = account(2);
const anon = { role: "anon" };
const publishers = [3, 4, 5, 6].map(account);

const ecus = [{ id: 2024, pages: [0], supported: [12, 13], observed: [12], metrics: [] }];
const accountLimit = 50;

const startupLimitMs = 180_000; // the engine's start, see tools/local-cloud/database.mjs

let db;
const sql = (who, text, params = []) => asCaller(db, who, (tx) => tx.query(text, params));
const call = (who, name, params) => asCaller(db, who, (tx) => callNamed(tx, name, params));

function save(who, name, visibility = "private") {
  return call(who, "save_obd_vehicle", {
    p_id: null,
    p_make: "Skoda",
    p_model: "Octavia",
    p_year: 2015,
    p_engine_label: "",
    p_name: name,
    p_visibility: visibility,
    p_primary_ecu: 2024,
    p_complete: true,
    p_duration_seconds: 60,
    p_rpm_max: 7000,
    p_speed_max: 220,
    p_profile: { ecus },
    p_learning: null,
  });
}

// `count` published rows of `who` in one statement, as a direct table request.
const publishMany = (who, prefix, count) =>
  sql(
    who,
    `insert into public.obd_vehicles (make, model, year, name, visibility, primary_ecu, complete,
       duration_seconds, rpm_max, speed_max, profile)
     select 'Fiat', 'Panda', 2012, $1 || n, 'published', 2024, true, 60, 7000, 200, $2
     from generate_series(1, $3::int) as n`,
    [prefix, JSON.stringify({ ecus }), count],
  );

let ownPrivate;
let ownPublished;
let othersPrivate;

beforeAll(async () => {
  db = await openCatalogDatabase();
  ownPrivate = (await save(owner, "Own private")).rows[0];
  ownPublished = (await save(owner, "Own published", "published")).rows[0];
  othersPrivate = (await save(other, "Other private")).rows[0];
}, startupLimitMs);

describe("direct table access", () => {
  const permissionDenied = /permission denied/;

  it.each([
    ["anon reads account ids", anon, "select owner_id from public.obd_vehicles"],
    ["anon reads every column", anon, "select * from public.obd_vehicles"],
    ["anon reads learning data", anon, "select learning from public.obd_vehicles"],
    ["a user reads account ids", other, "select owner_id from public.obd_vehicles"],
    ["a user filters by account id", other, "select id from public.obd_vehicles where owner_id is not null"],
    ["an owner reads learning data", owner, "select learning from public.obd_vehicles"],
  ])("refuses that %s", async (_label, who, text) => {
    await expect(sql(who, text)).rejects.toThrow(permissionDenied);
  });

  it("shows the catalog's own columns of published rows, and nobody else's private rows", async () => {
    const seen = await sql(anon, "select id, name, make, profile, updated_at from public.obd_vehicles");
    expect(seen.rows.map((r) => r.name)).toEqual(["Own published"]);
    const byOther = await sql(other, "select name from public.obd_vehicles order by name");
    expect(byOther.rows.map((r) => r.name)).toEqual(["Other private", "Own published"]);
  });

  it.each([
    ["pins a row to the top", "updated_at = 'infinity'"],
    ["back-dates a row", "created_at = '1970-01-01'"],
    ["gives a row away", `owner_id = '${account(2).sub}'`],
    ["changes a row's id", "id = gen_random_uuid()"],
  ])("refuses an owner's update that %s", async (_label, assignment) => {
    await expect(
      sql(owner, `update public.obd_vehicles set ${assignment} where id = $1`, [ownPublished.id]),
    ).rejects.toThrow(permissionDenied);
  });

  it.each([
    ["its own time", "updated_at", "'infinity'"],
    ["its own id", "id", "gen_random_uuid()"],
    ["another account as owner", "owner_id", `'${account(2).sub}'`],
  ])("refuses an insert that sets %s", async (_label, column, value) => {
    await expect(
      sql(
        owner,
        `insert into public.obd_vehicles (${column}, make, model, year, name, visibility, primary_ecu, complete,
           duration_seconds, rpm_max, speed_max, profile)
         values (${value}, 'x', 'y', 2000, 'n', 'published', 2024, true, 1, 7000, 200, $1)`,
        [JSON.stringify({ ecus })],
      ),
    ).rejects.toThrow(permissionDenied);
  });

  it("stamps an owner's content change with the database's time", async () => {
    const before = await sql(anon, "select now() as now");
    const changed = await sql(
      owner,
      "update public.obd_vehicles set name = 'Own published' where id = $1 returning updated_at, created_at",
      [ownPublished.id],
    );
    expect(changed.rows[0].updated_at.getTime()).toBeGreaterThanOrEqual(before.rows[0].now.getTime());
    expect(changed.rows[0].created_at).toEqual(ownPublished.created_at);
  });

  it.each([
    ["another account's private vehicle", () => othersPrivate.id],
    ["a vehicle that does not exist", () => "00000000-0000-4000-8000-0000000000ff"],
  ])("refuses a choice of %s, alike", async (_label, vehicleId) => {
    await expect(
      sql(owner, "insert into public.obd_vehicle_selections (vehicle_id) values ($1)", [vehicleId()]),
    ).rejects.toThrow(/row-level security/);
  });

  it("refuses a choice recorded for another account", async () => {
    await expect(
      sql(owner, "insert into public.obd_vehicle_selections (vehicle_id, user_id) values ($1, $2)", [
        ownPublished.id,
        other.sub,
      ]),
    ).rejects.toThrow(permissionDenied);
  });

  const bigLearning = { schema: 1, stage: 0, rows: [{ note: "x".repeat(262_060) }] };
  const procedureSave = (profile, learning) =>
    call(owner, "save_obd_vehicle", {
      p_id: ownPrivate.id,
      p_make: "Skoda",
      p_model: "Octavia",
      p_year: 2015,
      p_engine_label: "",
      p_name: "Own private",
      p_visibility: "private",
      p_primary_ecu: 2024,
      p_complete: true,
      p_duration_seconds: 60,
      p_rpm_max: 7000,
      p_speed_max: 220,
      p_profile: profile,
      p_learning: learning,
    });

  // The procedure keeps only the ECU list of what it is sent, so extra members never reach it.
  it.each([
    ["a profile with members besides its ECU list", "profile", { ecus, extra: "x".repeat(1000) }, false],
    ["a profile without ECUs", "profile", { ecus: [] }, true],
    ["a profile of more than eight ECUs", "profile", { ecus: Array(9).fill(ecus[0]) }, true],
    ["ECU entries that are not objects", "profile", { ecus: [2024] }, true],
    ["learning data that is not a learning record", "learning", ["x"], true],
    ["learning data that fills the row's 256 KB", "learning", bigLearning, true],
  ])("refuses %s", async (_label, column, value, throughProcedure) => {
    await expect(
      sql(owner, `update public.obd_vehicles set ${column} = $1 where id = $2`, [JSON.stringify(value), ownPrivate.id]),
    ).rejects.toThrow(/check constraint/);
    if (!throughProcedure) return;
    const saving = column === "profile" ? procedureSave(value, null) : procedureSave({ ecus }, value);
    await expect(saving).rejects.toThrow(/check constraint/);
  });

  it("reads auth.uid() once per statement in every rule", async () => {
    const rules = await db.query(
      `select policyname, coalesce(qual, '') || ' ' || coalesce(with_check, '') as rule
         from pg_policies where schemaname = 'public'`,
    );
    expect(rules.rows.length).toBeGreaterThan(0);
    for (const { policyname, rule } of rules.rows) {
      expect(rule.replaceAll("( SELECT auth.uid() AS uid)", ""), policyname).not.toContain("auth.uid()");
    }
  });
});

describe("accounts that publish a lot", () => {
  it("keep at most 50 vehicles each and say so", async () => {
    const crowd = publishers[0];
    await publishMany(crowd, "Crowd ", accountLimit);
    await expect(save(crowd, "One more", "published")).rejects.toThrow(
      "This account already keeps 50 vehicles in the catalog, the most it may keep.",
    );
    await expect(publishMany(crowd, "Direct ", 1)).rejects.toThrow("the most it may keep");
  });

  it("cannot push anyone's own vehicles out of their list", async () => {
    for (const publisher of publishers.slice(1)) await publishMany(publisher, "Crowd ", accountLimit);
    const listed = (await call(owner, "list_obd_vehicles", { p_search: "" })).rows.map((r) => r.name);
    expect(listed.slice(0, 2).sort()).toEqual(["Own private", "Own published"]);
    expect(listed).toHaveLength(200);
    const forOther = (await call(other, "list_obd_vehicles", { p_search: "" })).rows.map((r) => r.name);
    expect(forOther[0]).toBe("Other private");
  });
});
