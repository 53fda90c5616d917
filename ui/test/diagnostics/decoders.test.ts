import { describe, expect, it } from "vitest";
import { decodeMonitors } from "../../diagnostics/monitors";
import { describeCode, UNKNOWN_GROUP } from "../../diagnostics/trouble-code";
import { checkDigit, checkVin } from "../../diagnostics/vin";

const hex = (...bytes: number[]) => bytes.map((b) => b.toString(16).padStart(2, "0")).join("");

describe("decodeMonitors", () => {
  it("reads the lamp and the stored count from byte A of PID 01 only", () => {
    expect(decodeMonitors(0x01, hex(0x83, 0, 0, 0))).toMatchObject({ mil: true, storedCount: 3 });
    expect(decodeMonitors(0x01, hex(0x7f, 0, 0, 0))).toMatchObject({ mil: false, storedCount: 127 });
    expect(decodeMonitors(0x41, hex(0xff, 0, 0, 0))).toMatchObject({ mil: null, storedCount: null });
  });

  // Each monitor's two bits held to their meaning: the first says supported, the second not complete.
  const continuous = [
    ["Misfire", 0],
    ["Fuel system", 1],
    ["Components", 2],
  ] as const;
  it.each(continuous)("continuous %s: byte B bit %i supported, bit +4 not complete", (name, n) => {
    const stateOf = (b: number) => decodeMonitors(0x01, hex(0, b, 0, 0))!.monitors.find((m) => m.name === name)!.state;
    expect(stateOf(1 << n)).toBe("Complete");
    expect(stateOf((1 << n) | (1 << (n + 4)))).toBe("Not complete");
    expect(stateOf(1 << (n + 4))).toBe("Not supported");
    expect(stateOf(0)).toBe("Not supported");
  });

  const spark = [
    ["Catalyst", 0],
    ["Heated catalyst", 1],
    ["Evaporative system", 2],
    ["Secondary air system", 3],
    ["Oxygen sensor", 5],
    ["Oxygen sensor heater", 6],
    ["EGR / VVT system", 7],
  ] as const;
  const compression = [
    ["NMHC catalyst", 0],
    ["NOx / SCR aftertreatment", 1],
    ["Boost pressure", 3],
    ["Exhaust gas sensor", 5],
    ["Particulate filter", 6],
    ["EGR / VVT system", 7],
  ] as const;
  const IGNITION_BIT = 0x08;
  it.each([
    ...spark.map(([name, n]) => ["spark", name, n, 0] as const),
    ...compression.map(([name, n]) => ["compression", name, n, IGNITION_BIT] as const),
  ])("%s ignition %s: byte C bit %i supported, byte D the same bit not complete", (ignition, name, n, b) => {
    const stateOf = (c: number, d: number) => {
      const status = decodeMonitors(0x01, hex(0, b, c, d))!;
      expect(status.ignition).toBe(ignition);
      return status.monitors.find((m) => m.name === name)!.state;
    };
    expect(stateOf(1 << n, 0)).toBe("Complete");
    expect(stateOf(1 << n, 1 << n)).toBe("Not complete");
    expect(stateOf(0, 1 << n)).toBe("Not supported");
    expect(stateOf(0xff & ~(1 << n), 0)).toBe("Not supported");
  });

  it("lists each ignition type's own set: three continuous, then the non-continuous ones", () => {
    expect(decodeMonitors(0x01, "00000000")!.monitors.map((m) => m.name)).toEqual([
      "Misfire",
      "Fuel system",
      "Components",
      ...spark.map(([name]) => name),
    ]);
    expect(decodeMonitors(0x01, hex(0, IGNITION_BIT, 0, 0))!.monitors.filter((m) => !m.continuous)).toHaveLength(
      compression.length,
    );
  });

  it("takes PID 41's ignition type from PID 01", () => {
    expect(decodeMonitors(0x41, "00000000", "compression")!.monitors.map((m) => m.name)).toContain("Boost pressure");
    expect(decodeMonitors(0x41, "00000000")!.ignition).toBe("spark");
  });

  it.each(["", "000000", "0000000000", "0000000G", " 0000000"])("refuses data %j that is not four bytes", (data) => {
    expect(decodeMonitors(0x01, data)).toBeNull();
  });
});

describe("describeCode", () => {
  it.each([
    ["P0301", "Powertrain", "Generic", "Ignition system or misfire"],
    ["P0171", "Powertrain", "Generic", "Fuel and air metering"],
    ["P0420", "Powertrain", "Generic", "Auxiliary emission controls"],
    ["P0A80", "Powertrain", "Generic", "Hybrid propulsion"],
    ["P0D00", "Powertrain", "Generic", null],
    ["P1234", "Powertrain", "Manufacturer-specific", "Fuel and air metering (injectors)"],
    ["P2135", "Powertrain", "Generic", "Fuel and air metering"],
    ["P2A00", "Powertrain", "Generic", "Fuel and air metering"],
    ["P2D00", "Powertrain", "Generic", null],
    ["P3000", "Powertrain", "Manufacturer-specific", null],
    ["P33FF", "Powertrain", "Manufacturer-specific", null],
    ["P3400", "Powertrain", "Generic", "Cylinder deactivation"],
    ["P3500", "Powertrain", "Generic", null],
    ["C0035", "Chassis", "Generic", null],
    ["C1234", "Chassis", "Manufacturer-specific", null],
    ["B2AAA", "Body", "Manufacturer-specific", null],
    ["B3000", "Body", "Generic", null],
    ["U0100", "Network", "Generic", "Network communication"],
    ["U0401", "Network", "Generic", "Network data"],
    ["U1000", "Network", "Manufacturer-specific", null],
  ])("%s: %s, %s, group %s", (code, system, origin, group) => {
    expect(describeCode(code)).toEqual({ system, origin, group });
  });

  it.each(["", "P030", "P03011", "X0301", "p0301", "P03G1", " P0301"])("refuses %j", (code) => {
    expect(describeCode(code)).toBeNull();
  });

  it("has a text for a code it knows nothing more of", () => {
    expect(UNKNOWN_GROUP).toMatch(/No further detail/);
  });
});

describe("checkVin", () => {
  it.each([
    ["1M8GDM9AXKP042788", { ok: true, checkDigit: "valid" }],
    ["11111111111111111", { ok: true, checkDigit: "valid" }],
    ["1M8GDM9A1KP042788", { ok: false, problem: "check digit" }],
    ["LSVAU033512345678", { ok: false, problem: "check digit" }],
    ["WVWZZZ1JZXW000001", { ok: true, checkDigit: "not used" }],
    ["JH4KA7561PC008269", { ok: true, checkDigit: "not used" }],
    ["1M8GDM9AXKP04278", { ok: false, problem: "length" }],
    ["", { ok: false, problem: "length" }],
    ["1M8GDM9AXKP0427888", { ok: false, problem: "length" }],
    ["1M8GDM9AXKPO42788", { ok: false, problem: "characters" }],
    ["1M8GDM9AXKP04278i", { ok: false, problem: "characters" }],
    ["1M8GDM9AXKP04278\u0000", { ok: false, problem: "characters" }],
  ])("%j → %j", (vin, verdict) => {
    expect(checkVin(vin)).toEqual(verdict);
  });

  it("computes X for a remainder of ten", () => {
    expect(checkDigit("1M8GDM9AXKP042788")).toBe("X");
  });
});
