// A profile's own readings in the catalog: kept beside the ECU list when they keep the program's
// rules, refused whole otherwise, through the procedure and by a direct table request alike.
import { beforeAll, describe, expect, it } from "vitest";
import { asCaller, callNamed, openCatalogDatabase } from "../../tools/local-cloud/database.mjs";

const owner = { role: "authenticated", sub: "00000000-0000-4000-8000-0000000000c1" };
const reader = { role: "authenticated", sub: "00000000-0000-4000-8000-0000000000c2" };
const ecus = [{ id: 2024, pages: [0], supported: [12, 13], observed: [12], metrics: [] }];
const gearOil = {
  id: "gear-oil",
  name: "Gearbox oil",
  unit: "°C",
  header: 0x7e1,
  request: "221154",
  formula: "(A*256+B)/10-40",
  min: -40,
  max: 160,
  decimals: 1,
  periodMs: 1000,
};

const startupLimitMs = 180_000; // the engine's start, see tools/local-cloud/database.mjs

let db;
let saved;
const sql = (who, text, params = []) => asCaller(db, who, (tx) => tx.query(text, params));
const call = (who, name, params) => asCaller(db, who, (tx) => callNamed(tx, name, params));
const save = (profile, id = null) =>
  call(owner, "save_obd_vehicle", {
    p_id: id,
    p_make: "Skoda",
    p_model: "Octavia",
    p_year: 2015,
    p_engine_label: "",
    p_name: "With readings",
    p_visibility: "published",
    p_primary_ecu: 2024,
    p_complete: true,
    p_duration_seconds: 60,
    p_rpm_max: 7000,
    p_speed_max: 220,
    p_profile: profile,
    p_learning: null,
  });

beforeAll(async () => {
  db = await openCatalogDatabase();
  saved = (await save({ ecus, customReadings: [gearOil], extra: "dropped" })).rows[0];
}, startupLimitMs);

const many = Array.from({ length: 17 }, (_, n) => ({ ...gearOil, id: `r-${n}` }));

describe("custom readings in the catalog", () => {
  it("keeps a profile's readings beside its ECU list and shows them to whoever lists it", async () => {
    expect(saved.profile).toEqual({ ecus, customReadings: [gearOil] });
    const listed = (await call(reader, "list_obd_vehicles", { p_search: "readings" })).rows;
    expect(listed.map((r) => r.profile)).toEqual([{ ecus, customReadings: [gearOil] }]);
  });

  it("accepts sixteen readings and a profile without any", async () => {
    const sixteen = many.slice(0, 16);
    expect((await save({ ecus, customReadings: sixteen }, saved.id)).rows[0].profile.customReadings).toEqual(sixteen);
    expect((await save({ ecus }, saved.id)).rows[0].profile).toEqual({ ecus });
    await save({ ecus, customReadings: [gearOil] }, saved.id);
  });

  it.each([
    ["a list that is not an array", { gearOil }],
    ["seventeen readings", many],
    ["a reading that is not an object", ["gear-oil"]],
    ["a member the program does not write", [{ ...gearOil, script: "x" }]],
    ["a missing member", [{ ...gearOil, periodMs: undefined }]],
    ["two readings with one id", [gearOil, { ...gearOil, name: "Again" }]],
    ["an id with other characters", [{ ...gearOil, id: "Gear Oil" }]],
    ["an empty name", [{ ...gearOil, name: "" }]],
    ["a name over 120 characters", [{ ...gearOil, name: "n".repeat(121) }]],
    ["a unit over 24 characters", [{ ...gearOil, unit: "u".repeat(25) }]],
    ["a header outside 7E0 to 7E7", [{ ...gearOil, header: 0x7e8 }]],
    ["a header as text", [{ ...gearOil, header: "7E1" }]],
    ["a fractional header", [{ ...gearOil, header: 2017.5 }]],
    ["a request of another service", [{ ...gearOil, request: "3E00" }]],
    ["a request in lower case", [{ ...gearOil, request: "221a54" }]],
    ["a request with spaces", [{ ...gearOil, request: "22 1154" }]],
    ["a formula with a quote", [{ ...gearOil, formula: "A'; drop table x; --" }]],
    ["a formula over 200 characters", [{ ...gearOil, formula: "A+".repeat(100) + "A" }]],
    ["an empty formula", [{ ...gearOil, formula: "" }]],
    ["a maximum not above the minimum", [{ ...gearOil, max: -40 }]],
    ["a minimum beyond a thousand million", [{ ...gearOil, min: -2e9 }]],
    ["seven decimals", [{ ...gearOil, decimals: 7 }]],
    ["a period under 200 ms", [{ ...gearOil, periodMs: 100 }]],
    ["a fractional period", [{ ...gearOil, periodMs: 1000.5 }]],
  ])("refuses %s, through the procedure and directly", async (_label, customReadings) => {
    const profile = { ecus, customReadings };
    await expect(save(profile, saved.id)).rejects.toThrow("The vehicle profile is incomplete or invalid.");
    await expect(
      sql(owner, "update public.obd_vehicles set profile = $1 where id = $2", [JSON.stringify(profile), saved.id]),
    ).rejects.toThrow(/check constraint/);
    const kept = await sql(owner, "select profile from public.obd_vehicles where id = $1", [saved.id]);
    expect(kept.rows[0].profile).toEqual({ ecus, customReadings: [gearOil] });
  });
});
