import { describe, expect, it } from "vitest";
import {
  catalogToProfile,
  listCatalogVehicles,
  saveCatalogVehicle,
  selectCatalogVehicle,
  toCatalogVehicle,
  type CatalogVehicle,
} from "../../cloud/catalog";
import type { ProcedureOutcome } from "../../cloud/cloud-session";
import { isValidProfile } from "../../vehicle/profile";
import { ecu, profile } from "../vehicle/fixtures";
import { customReading } from "../support/custom-reading";

function procedures(outcome: ProcedureOutcome) {
  const calls: [string, Record<string, unknown>][] = [];
  const call = async (name: string, params: Record<string, unknown>) => {
    calls.push([name, params]);
    return outcome;
  };
  return { calls, call };
}

const row = {
  id: "c-1",
  name: "Blue estate",
  make: "Skoda",
  model: "Octavia",
  year: 2015,
  engine_label: "1.6 TDI",
  visibility: "published",
  primary_ecu: 2024,
  complete: true,
  duration_seconds: 59.5,
  rpm_max: 6500,
  speed_max: 210,
  profile: { ecus: [ecu()], learning: "dropped" },
};

const gearOil = customReading({ id: "gear-oil", name: "Gearbox oil" });

describe("catalog calls", () => {
  it("saves with every parameter the procedure takes, texts trimmed and no engine as empty text", async () => {
    const { calls, call } = procedures({ data: [{ id: "c-9", name: "Saved name" }], error: null });
    const saved = await saveCatalogVehicle(call, {
      make: " Skoda ",
      model: " Octavia\t",
      year: 2015,
      engineLabel: null,
      name: "  Blue estate ",
      visibility: "published",
      profile: profile({ durationSeconds: 42.5 }),
    });
    expect(saved).toEqual({ id: "c-9", name: "Saved name" });
    expect(calls).toEqual([
      [
        "save_obd_vehicle",
        {
          p_id: null,
          p_make: "Skoda",
          p_model: "Octavia",
          p_year: 2015,
          p_engine_label: "",
          p_name: "Blue estate",
          p_visibility: "published",
          p_primary_ecu: 0x7e8,
          p_complete: true,
          p_duration_seconds: 42.5,
          p_rpm_max: 8000,
          p_speed_max: 240,
          p_profile: { ecus: [ecu()] },
          p_learning: null,
        },
      ],
    ]);
  });

  it.each([
    ["the profile's own readings beside its ECUs", [gearOil], { ecus: [ecu()], customReadings: [gearOil] }],
    ["no readings member for an empty list", [], { ecus: [ecu()] }],
  ])("sends %s", async (_label, customReadings, sent) => {
    const { calls, call } = procedures({ data: [{ id: "c-9", name: "Car" }], error: null });
    const input = { make: "a", model: "b", year: 2000, engineLabel: "", name: "Car", visibility: "private" as const };
    await saveCatalogVehicle(call, { ...input, profile: profile({ customReadings }) });
    expect(calls[0]?.[1].p_profile).toEqual(sent);
  });

  it.each([
    ["one object", { id: "c-2" }, { id: "c-2", name: "Car" }],
    ["a one-element array", [{ id: "c-3", name: "Named" }], { id: "c-3", name: "Named" }],
  ])("takes the saved id from %s", async (_label, data, expected) => {
    const { call } = procedures({ data, error: null });
    const input = {
      make: "a",
      model: "b",
      year: 2000,
      engineLabel: "",
      name: "Car",
      visibility: "private" as const,
      profile: profile(),
    };
    await expect(saveCatalogVehicle(call, input)).resolves.toEqual(expected);
  });

  it.each([
    ["no rows", []],
    ["an id that is not text", [{ id: 7 }]],
    ["no data", null],
  ])("fails a save answered with %s", async (_label, data) => {
    const { call } = procedures({ data, error: null });
    const input = {
      make: "a",
      model: "b",
      year: 2000,
      engineLabel: "",
      name: "Car",
      visibility: "private" as const,
      profile: profile(),
    };
    await expect(saveCatalogVehicle(call, input)).rejects.toThrow("The vehicle profile could not be saved.");
  });

  it("passes the service's message through for every procedure", async () => {
    const { call } = procedures({ data: null, error: { message: "JWT expired" } });
    await expect(listCatalogVehicles(call, "x")).rejects.toThrow("JWT expired");
    await expect(selectCatalogVehicle(call, "c-1")).rejects.toThrow("JWT expired");
  });

  it("drops a malformed catalog row instead of passing it on", async () => {
    const malformed = [
      { id: "c-2" },
      { id: "c-3", name: "No profile" },
      { id: 4, name: "Number id", profile: { ecus: [] } },
    ];
    const { call } = procedures({ data: [row, ...malformed], error: null });
    const listed = await listCatalogVehicles(call);
    expect(listed.map((v) => v?.id ?? null)).toEqual(["c-1"]);
  });

  it("lists with the search text and chooses without a device identifier", async () => {
    const { calls, call } = procedures({ data: [row, "junk", null, [row]], error: null });
    expect((await listCatalogVehicles(call, "octa")).map((v) => v.id)).toEqual(["c-1"]);
    await selectCatalogVehicle(call, "c-1");
    expect(calls).toEqual([
      ["list_obd_vehicles", { p_search: "octa" }],
      ["select_obd_vehicle", { p_vehicle_id: "c-1", p_device_uuid: null }],
    ]);
  });
});

describe("CatalogVehicle rows", () => {
  it("keeps the named members and only the ECU list of the profile", () => {
    expect(toCatalogVehicle(row)).toEqual({
      id: "c-1",
      name: "Blue estate",
      make: "Skoda",
      model: "Octavia",
      year: 2015,
      engineLabel: "1.6 TDI",
      visibility: "published",
      primaryEcu: 2024,
      complete: true,
      durationSeconds: 59.5,
      rpmMax: 6500,
      speedMax: 210,
      profile: { ecus: [ecu()] },
    });
  });

  it("fills defaults for members of the wrong type", () => {
    expect(
      toCatalogVehicle({
        id: "c-2",
        name: "n",
        make: 1,
        year: "2015",
        engine_label: null,
        visibility: "public",
        complete: "true",
        rpm_max: "7000",
        profile: { ecus: [] },
      }),
    ).toMatchObject({
      make: "",
      model: "",
      year: 0,
      engineLabel: null,
      visibility: "private",
      primaryEcu: 0,
      complete: false,
      durationSeconds: 0,
      rpmMax: 8000,
      speedMax: 240,
    });
  });

  it.each([
    ["an id that is not text", { ...row, id: 1 }],
    ["no name", { ...row, name: undefined }],
    ["no profile", { ...row, profile: undefined }],
    ["a profile that is an array", { ...row, profile: [] }],
    ["a profile without ECUs", { ...row, profile: {} }],
  ])("drops a row with %s", (_label, bad) => {
    expect(toCatalogVehicle(bad)).toBeNull();
  });
});

describe("catalogToProfile", () => {
  const entry = toCatalogVehicle(row) as CatalogVehicle;

  it("builds a local profile with the catalog's id, taken now", () => {
    expect(catalogToProfile(entry, 1_800_000_000_000, isValidProfile)).toEqual({
      schema: 1,
      id: "c-1",
      name: "Blue estate",
      createdAt: 1_800_000_000_000,
      protocol: "can-500k-11bit",
      primaryEcu: 2024,
      complete: true,
      durationSeconds: 59.5,
      rpmMax: 6500,
      speedMax: 210,
      ecus: [ecu()],
    });
  });

  it("brings the entry's own readings into the local profile", () => {
    const shared = toCatalogVehicle({ ...row, profile: { ecus: [ecu()], customReadings: [gearOil] } });
    expect(shared?.profile.customReadings).toEqual([gearOil]);
    expect(catalogToProfile(shared as CatalogVehicle, 1, isValidProfile)?.customReadings).toEqual([gearOil]);
  });

  it.each([
    ["no primary ECU", { ...entry, primaryEcu: 0 }],
    [
      "a reading that fails the form's rules",
      { ...entry, profile: { ecus: [ecu()], customReadings: [{ ...gearOil, formula: "A/0" }] } },
    ],
    [
      "readings that are not a list",
      { ...entry, profile: { ecus: [ecu()], customReadings: {} as unknown as unknown[] } },
    ],
    ["ECU data that fails the profile rules", { ...entry, profile: { ecus: [{ ...ecu(), pages: [16] }] } }],
    ["a ceiling out of range", { ...entry, rpmMax: 999 }],
  ])("gives nothing for an entry with %s", (_label, bad) => {
    expect(catalogToProfile(bad, 1, isValidProfile)).toBeNull();
  });
});
