import { describe, expect, it } from "vitest";
import { type EcuReadiness, inspectionVerdict } from "../../diagnostics/inspection";
import { modelYear } from "../../diagnostics/model-year";
import type { Monitor } from "../../diagnostics/monitors";

describe("modelYear", () => {
  it.each([
    // North America: the 7th character tells the cycle.
    ["1M8GDM9AXKP042788", 1989],
    ["1HGCM82633A004352", 2003],
    ["2T1BURHE0JC043821", 2018],
    ["1FTFW1ET5DFC10312", 2013],
    // Elsewhere: the later year unless it is in the future.
    ["WZE1LMK55RA123456", 2024],
    ["WVWZZZ1JZXW000001", 1999],
    ["VF1BB05CF26012345", 2002],
  ])("%s: %i", (vin, year) => {
    expect(modelYear(vin, 2027)).toBe(year);
  });

  it.each([null, "", "WZE1LMK55RA12345", "WZE1LMK55UA123456", "WZE1LMK550A123456"])("knows none for %j", (vin) => {
    expect(modelYear(vin, 2027)).toBeNull();
  });
});

const monitor = (name: string, state: Monitor["state"], continuous = false): Monitor => ({ name, continuous, state });
const ecu = (mil: boolean | null, monitors: Monitor[], ignition: EcuReadiness["ignition"] = "spark"): EcuReadiness => ({
  mil,
  ignition,
  monitors,
});
const TWO_NOT_COMPLETE = [
  monitor("Misfire", "Not complete", true),
  monitor("Catalyst", "Not complete"),
  monitor("Evaporative system", "Not complete"),
  monitor("Oxygen sensor", "Complete"),
  monitor("EGR / VVT system", "Not supported"),
];

describe("inspectionVerdict", () => {
  it.each([
    [2001, false, "Model year 2001, from the VIN: petrol rule for 2001 and later, one incomplete monitor allowed."],
    [2000, true, "Model year 2000, from the VIN: petrol rule for 1996-2000, two incomplete monitors allowed."],
    [1996, true, "Model year 1996, from the VIN: petrol rule for 1996-2000, two incomplete monitors allowed."],
    [
      null,
      false,
      "Model year unknown, so the petrol rule for 2001 and later was applied: one incomplete monitor allowed.",
    ],
  ])("model year %s with two monitors not complete: ready %s", (year, ready, rule) => {
    const verdict = inspectionVerdict([ecu(false, TWO_NOT_COMPLETE)], year)!;
    expect(verdict.ready).toBe(ready);
    expect(verdict.rule).toBe(`${rule} Local inspection rules vary; check with your testing station.`);
    expect(verdict.not_ready.map((m) => m.name)).toEqual(["Catalyst", "Evaporative system"]);
  });

  it("fails on the lamp alone, even with every monitor complete", () => {
    const verdict = inspectionVerdict([ecu(true, [monitor("Catalyst", "Complete")])], 2010)!;
    expect([verdict.ready, verdict.reasons, verdict.advice]).toEqual([false, ["The check-engine lamp is on."], null]);
  });

  it("counts a monitor once over the ECUs, not ready when any ECU running it says so", () => {
    const verdict = inspectionVerdict(
      [
        ecu(false, [monitor("Catalyst", "Complete"), monitor("Evaporative system", "Not complete")]),
        ecu(false, [monitor("Catalyst", "Not complete"), monitor("Evaporative system", "Not complete")]),
        ecu(null, []),
      ],
      2010,
    )!;
    expect(verdict.not_ready.map((m) => m.name)).toEqual(["Evaporative system", "Catalyst"]);
    expect(verdict.ready).toBe(false);
  });

  it("says the rules are written for petrol engines when the engine is a diesel", () => {
    expect(inspectionVerdict([ecu(false, [], "compression")], 2010)!.rule).toContain("diesel rules differ");
  });

  it("gives no verdict when no ECU reported its lamp", () => {
    expect(inspectionVerdict([ecu(null, [])], 2010)).toBeNull();
    expect(inspectionVerdict([], 2010)).toBeNull();
  });
});
