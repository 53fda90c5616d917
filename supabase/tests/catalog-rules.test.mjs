// The catalog's access rules on a real PostgreSQL engine, each request under the caller's role
// and JWT claims as the hosted service runs it.
import { beforeAll, describe, expect, it } from "vitest";
import { asCaller, callNamed, openCatalogDatabase } from "../../tools/local-cloud/database.mjs";

const userA = { role: "authenticated", sub: "00000000-0000-4000-8000-00000000000a" };
const userB = { role: "authenticated", sub: "00000000-0000-4000-8000-00000000000b" };
const anon = { role: "anon" };

const ecus = [{ id: 2024, pages: [0], supported: [12, 13], observed: [12], metrics: [] }];

function vehicle(overrides) {
  return {
    p_id: null,
    p_make: "Skoda",
    p_model: "Octavia",
    p_year: 2015,
    p_engine_label: "",
    p_name: "Blue estate",
    p_visibility: "private",
    p_primary_ecu: 2024,
    p_complete: true,
    p_duration_seconds: 59.5,
    p_rpm_max: 7000,
    p_speed_max: 220,
    p_profile: { ecus },
    p_learning: null,
    ...overrides,
  };
}

// Starting the engine runs initdb in WebAssembly: seconds, more on a loaded machine.
const startupLimitMs = 180_000;

let db;
const call = (who, name, params) => asCaller(db, who, (tx) => callNamed(tx, name, params));
const names = (result) => result.rows.map((r) => r.name).sort();
const seenBy = (who) => asCaller(db, who, (tx) => tx.query("select vehicle_id from public.obd_vehicle_selections"));

let aPrivate;
let aPublished;

beforeAll(async () => {
  db = await openCatalogDatabase();
  aPrivate = (await call(userA, "save_obd_vehicle", vehicle({ p_name: "A private" }))).rows[0];
  aPublished = (
    await call(
      userA,
      "save_obd_vehicle",
      vehicle({
        p_make: "  Volkswagen ",
        p_model: "Golf",
        p_name: "A published",
        p_visibility: "published",
        p_engine_label: " 1.4 TSI ",
      }),
    )
  ).rows[0];
  await call(userB, "save_obd_vehicle", vehicle({ p_make: "Fiat", p_model: "Panda", p_name: "B own" }));
}, startupLimitMs);

describe("catalog rules", () => {
  it("answers a saved vehicle as a row with its id, trimmed texts and only the ECU list", () => {
    expect(aPublished).toMatchObject({
      make: "Volkswagen",
      engine_label: "1.4 TSI",
      visibility: "published",
      duration_seconds: 59.5,
      profile: { ecus },
    });
    expect(aPublished.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(aPublished).not.toHaveProperty("owner_id");
  });

  it("lists the caller's own vehicles and others' published ones only", async () => {
    expect(names(await call(userA, "list_obd_vehicles", { p_search: "" }))).toEqual(["A private", "A published"]);
    expect(names(await call(userB, "list_obd_vehicles", { p_search: "" }))).toEqual(["A published", "B own"]);
    expect(names(await call(anon, "list_obd_vehicles", { p_search: "" }))).toEqual(["A published"]);
  });

  it.each([
    ["make, any case", "volks", ["A published"]],
    ["model", "GOLF", ["A published"]],
    ["name", "own", ["B own"]],
    ["surrounding spaces", "  panda ", ["B own"]],
    ["LIKE wildcards as plain text", "%", []],
    ["no match", "Trabant", []],
  ])("search matches %s", async (_label, search, expected) => {
    expect(names(await call(userB, "list_obd_vehicles", { p_search: search }))).toEqual(expected);
  });

  it("keeps another user's private row out of reach by id", async () => {
    await expect(call(userB, "save_obd_vehicle", vehicle({ p_id: aPrivate.id, p_name: "taken" }))).rejects.toThrow(
      "Vehicle not found.",
    );
    await expect(call(userB, "select_obd_vehicle", { p_vehicle_id: aPrivate.id, p_device_uuid: null })).rejects.toThrow(
      "Vehicle not found.",
    );
    const direct = await asCaller(db, userB, (tx) =>
      tx.query("select id from public.obd_vehicles where id = $1", [aPrivate.id]),
    );
    expect(direct.rows).toEqual([]);
  });

  it("lets nobody write another user's published row, directly or through the procedure", async () => {
    await expect(call(userB, "save_obd_vehicle", vehicle({ p_id: aPublished.id, p_name: "taken" }))).rejects.toThrow(
      "Vehicle not found.",
    );
    const updated = await asCaller(db, userB, (tx) =>
      tx.query("update public.obd_vehicles set name = 'taken' where id = $1", [aPublished.id]),
    );
    const deleted = await asCaller(db, userB, (tx) =>
      tx.query("delete from public.obd_vehicles where id = $1", [aPublished.id]),
    );
    expect([updated.affectedRows, deleted.affectedRows]).toEqual([0, 0]);
    const inserted = await asCaller(db, userB, (tx) =>
      tx.query(
        `insert into public.obd_vehicles (make, model, year, name, visibility, primary_ecu, complete, duration_seconds, rpm_max, speed_max, profile)
         values ('x', 'y', 2000, 'B direct', 'private', 2024, true, 1, 7000, 200, $1) returning id`,
        [JSON.stringify({ ecus })],
      ),
    );
    expect(names(await call(userA, "list_obd_vehicles", { p_search: "direct" }))).toEqual([]);
    await asCaller(db, userB, (tx) => tx.query("delete from public.obd_vehicles where id = $1", [inserted.rows[0].id]));
    expect(names(await call(userA, "list_obd_vehicles", { p_search: "published" }))).toEqual(["A published"]);
  });

  it("lets the owner update their own vehicle", async () => {
    const row = (await call(userA, "save_obd_vehicle", vehicle({ p_id: aPrivate.id, p_name: "A private renamed" })))
      .rows[0];
    expect([row.id, row.name]).toEqual([aPrivate.id, "A private renamed"]);
    await call(userA, "save_obd_vehicle", vehicle({ p_id: aPrivate.id, p_name: "A private" }));
  });

  it("refuses anonymous saves, choices and table writes", async () => {
    await expect(call(anon, "save_obd_vehicle", vehicle({}))).rejects.toThrow(
      "Sign in to save vehicles to the catalog.",
    );
    await expect(
      call(anon, "select_obd_vehicle", { p_vehicle_id: aPublished.id, p_device_uuid: null }),
    ).rejects.toThrow("Sign in to use catalog vehicles.");
    await expect(asCaller(db, anon, (tx) => tx.query("update public.obd_vehicles set name = 'x'"))).rejects.toThrow(
      /permission denied/,
    );
  });

  it("records a choice of a visible vehicle for the caller only", async () => {
    await call(userB, "select_obd_vehicle", { p_vehicle_id: aPublished.id, p_device_uuid: null });
    expect((await seenBy(userB)).rows).toEqual([{ vehicle_id: aPublished.id }]);
    expect((await seenBy(userA)).rows).toEqual([]);
  });

  // One account once stored 2,000 choices of the same vehicles.
  it("keeps one choice per account and vehicle, a repeat moving its time and device on", async () => {
    const mine = () =>
      asCaller(db, userA, (tx) =>
        tx.query("select vehicle_id, device_uuid, selected_at from public.obd_vehicle_selections order by vehicle_id"),
      );
    await call(userA, "select_obd_vehicle", { p_vehicle_id: aPublished.id, p_device_uuid: "lmq-1" });
    const [first] = (await mine()).rows;
    for (const device of ["lmq-2", "lmq-3"]) {
      await call(userA, "select_obd_vehicle", { p_vehicle_id: aPublished.id, p_device_uuid: device });
    }
    await call(userA, "select_obd_vehicle", { p_vehicle_id: aPrivate.id, p_device_uuid: null });
    const rows = (await mine()).rows;
    expect(rows.map((r) => [r.vehicle_id, r.device_uuid]).sort()).toEqual(
      [
        [aPublished.id, "lmq-3"],
        [aPrivate.id, null],
      ].sort(),
    );
    const again = rows.find((r) => r.vehicle_id === aPublished.id);
    expect(again.selected_at.getTime()).toBeGreaterThanOrEqual(first.selected_at.getTime());
    // The time is the server's alone.
    await expect(
      asCaller(db, userA, (tx) =>
        tx.query("update public.obd_vehicle_selections set selected_at = now() - interval '1 day'"),
      ),
    ).rejects.toThrow(/permission denied/);
    expect((await seenBy(userB)).rows).toEqual([{ vehicle_id: aPublished.id }]);
  });

  it("refuses values outside the catalog's rules", async () => {
    await expect(call(userA, "save_obd_vehicle", vehicle({ p_year: 1979 }))).rejects.toThrow(/check constraint/);
    await expect(call(userA, "save_obd_vehicle", vehicle({ p_visibility: "public" }))).rejects.toThrow(
      /check constraint/,
    );
    await expect(call(userA, "save_obd_vehicle", vehicle({ p_profile: { ecus: {} } }))).rejects.toThrow(
      "The vehicle profile is incomplete or invalid.",
    );
  });
});
