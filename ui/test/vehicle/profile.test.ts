import { describe, expect, it } from "vitest";
import { isValidProfile, profileFuel } from "../../vehicle/profile";
import { ecu, metric, profile } from "./fixtures";

const text = (length: number) => "x".repeat(length);

describe("isValidProfile", () => {
  it.each([
    ["schema 2", profile({ schema: 2 as 1 })],
    ["empty id", profile({ id: "" })],
    ["id of 121 characters", profile({ id: text(121) })],
    ["empty name", profile({ name: "" })],
    ["name of 121 characters", profile({ name: text(121) })],
    ["createdAt as text", { ...profile(), createdAt: "1700000000000" }],
    ["createdAt infinite", profile({ createdAt: Infinity })],
    ["another protocol", { ...profile(), protocol: "can-250k-11bit" }],
    ["complete as text", { ...profile(), complete: "true" }],
    ["durationSeconds -1", profile({ durationSeconds: -1 })],
    ["durationSeconds 3601", profile({ durationSeconds: 3601 })],
    ["durationSeconds NaN", profile({ durationSeconds: NaN })],
    ["rpmMax 999", profile({ rpmMax: 999 })],
    ["rpmMax 20001", profile({ rpmMax: 20001 })],
    ["rpmMax null", { ...profile(), rpmMax: null }],
    ["speedMax 19", profile({ speedMax: 19 })],
    ["speedMax 401", profile({ speedMax: 401 })],
    ["an unknown fuel", { ...profile(), fuel: "lpg" }],
    ["no ecus", profile({ ecus: [] })],
    ["9 ecus", profile({ ecus: Array.from({ length: 9 }, (_, i) => ecu({ id: 0x7e8 + (i % 8) })) })],
    ["two ecus with one id", profile({ ecus: [ecu(), ecu()] })],
    ["ecus missing", { ...profile(), ecus: undefined }],
    ["primaryEcu not among the ecus", profile({ primaryEcu: 0x7e9 })],
    ["a VIN of 16 characters", profile({ vin: "1M8GDM9AXKP04278" })],
    ["a VIN with an O", profile({ vin: "1M8GDM9AXKPO42788" })],
    ["a VIN that is no text", { ...profile(), vin: 17 }],
    ["primaryEcu out of range", profile({ primaryEcu: 0x7f0, ecus: [ecu({ id: 0x7f0 })] })],
    ["ecu id 0x7e7", profile({ primaryEcu: 0x7e7, ecus: [ecu({ id: 0x7e7 })] })],
    ["ecu with 9 pages", profile({ ecus: [ecu({ pages: [0, 32, 64, 96, 128, 160, 192, 224, 0] })] })],
    ["page 16", profile({ ecus: [ecu({ pages: [16] })] })],
    ["page 256", profile({ ecus: [ecu({ pages: [256] })] })],
    ["pages missing", profile({ ecus: [{ ...ecu(), pages: undefined as unknown as number[] }] })],
    ["supported holds 32", profile({ ecus: [ecu({ supported: [1, 32] })] })],
    ["supported holds 0", profile({ ecus: [ecu({ supported: [0] })] })],
    ["supported holds 256", profile({ ecus: [ecu({ supported: [256] })] })],
    ["supported repeats a PID", profile({ ecus: [ecu({ supported: [12, 12] })] })],
    ["observed holds 1.5", profile({ ecus: [ecu({ observed: [1.5] })] })],
    ["observed as text", profile({ ecus: [ecu({ observed: ["12"] as unknown as number[] })] })],
    ["257 metrics", profile({ ecus: [ecu({ metrics: Array.from({ length: 257 }, () => metric()) })] })],
    ["metric max equals min", profile({ ecus: [ecu({ metrics: [metric({ min: 5, max: 5 })] })] })],
    ["metric samples 0", profile({ ecus: [ecu({ metrics: [metric({ samples: 0 })] })] })],
    ["metric samples 1.5", profile({ ecus: [ecu({ metrics: [metric({ samples: 1.5 })] })] })],
    ["metric unit of 25 characters", profile({ ecus: [ecu({ metrics: [metric({ unit: text(25) })] })] })],
    ["metric empty key", profile({ ecus: [ecu({ metrics: [metric({ key: "" })] })] })],
    ["metric name of 121", profile({ ecus: [ecu({ metrics: [metric({ name: text(121) })] })] })],
    ["metric pid 64", profile({ ecus: [ecu({ metrics: [metric({ pid: 64 })] })] })],
    [
      "metric observedMax below observedMin",
      profile({ ecus: [ecu({ metrics: [metric({ observedMin: 2, observedMax: 1 })] })] }),
    ],
    ["metric a null", profile({ ecus: [ecu({ metrics: [null as unknown as ReturnType<typeof metric>] })] })],
    ["a valid ECU and a malformed one", profile({ ecus: [ecu(), ecu({ id: 0x7e9, pages: [16] })] })],
    ["a second ECU id above the range", profile({ ecus: [ecu(), ecu({ id: 0x7f0 })] })],
  ])("rejects %s", (_, value) => {
    expect(isValidProfile(value)).toBe(false);
  });

  it.each([
    ["the fixture", profile()],
    ["an empty unit", profile({ ecus: [ecu({ metrics: [metric({ unit: "" })] })] })],
    [
      "observedMin equal to observedMax",
      profile({ ecus: [ecu({ metrics: [metric({ observedMin: 3, observedMax: 3 })] })] }),
    ],
    [
      "an ecu with nothing collected",
      profile({ ecus: [ecu({ pages: [], supported: [], observed: [], metrics: [] })] }),
    ],
    [
      "limits at their edges",
      profile({ rpmMax: 1000, speedMax: 400, durationSeconds: 3600, name: text(120), id: text(120) }),
    ],
    [
      "every data PID once",
      profile({ ecus: [ecu({ supported: Array.from({ length: 255 }, (_, i) => i + 1).filter((p) => p % 32 !== 0) })] }),
    ],
    [
      "8 ecus, the primary last",
      profile({ primaryEcu: 0x7ef, ecus: Array.from({ length: 8 }, (_, i) => ecu({ id: 0x7e8 + i })) }),
    ],
    ["extra members", { ...profile(), make: "Jaguar" }],
    ["an ecu with all 8 pages", profile({ ecus: [ecu({ pages: [0, 32, 64, 96, 128, 160, 192, 224] })] })],
    ["the other limits at their edges", profile({ rpmMax: 20000, speedMax: 20 })],
    ["a page listed twice", profile({ ecus: [ecu({ pages: [0, 0] })] })],
    ["a diesel", profile({ fuel: "diesel" })],
    ["a VIN", profile({ vin: "1M8GDM9AXKP042788" })],
  ])("accepts %s", (_, value) => {
    expect(isValidProfile(value)).toBe(true);
  });

  it("reads a profile stored without a fuel as petrol", () => {
    expect([profileFuel(profile()), profileFuel(profile({ fuel: "diesel" })), profileFuel(null)]).toEqual([
      "petrol",
      "diesel",
      "petrol",
    ]);
  });

  it.each([null, undefined, 42, "profile", [], [profile()]])("rejects the non-record %j", (value) => {
    expect(isValidProfile(value)).toBe(false);
  });

  it("never throws, even on a getter that does", () => {
    const hostile = profile();
    Object.defineProperty(hostile, "ecus", {
      get: () => {
        throw new Error("boom");
      },
    });
    expect(isValidProfile(hostile)).toBe(false);
  });
});
