// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { Diagnosis } from "../../diagnostics/diagnosis";
import { diagnosticReport } from "../../diagnostics/report";
import { reportPage } from "../../diagnostics/report-page";
import type { DeviceMessage } from "../../protocol/messages";
import { parseDeviceMessage } from "../../protocol/parse";

const T = Date.UTC(2027, 0, 2, 9, 30);

function message(fields: Record<string, unknown>): DeviceMessage {
  const parsed = parseDeviceMessage(JSON.stringify({ v: 1, ...fields }));
  if (!parsed) throw new Error(`not a device message: ${JSON.stringify(fields)}`);
  return parsed;
}

function read(...messages: Record<string, unknown>[]): Diagnosis {
  const diagnosis = new Diagnosis();
  diagnosis.begin("read");
  for (const fields of [...messages, { type: "diag_end", request: "read", dropped: 0 }]) {
    diagnosis.take(message(fields), T);
  }
  return diagnosis;
}

const HOSTILE = `<img src=x onerror="alert('x')">&amp;`;

describe("the report", () => {
  it("holds the lamp, monitors, codes per ECU, freeze frame and VIN", () => {
    const diagnosis = read(
      { type: "monitors", ecu: 0x7e8, pid: 1, data: "82076504" },
      { type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P1234"] },
      { type: "codes", ecu: 0x7e8, service: 7, codes: ["P0420"] },
      { type: "codes", ecu: 0x7e9, service: 3, codes: [] },
      {
        type: "freeze",
        ecu: 0x7e8,
        frame: 0,
        code: "P0301",
        readings: [
          { pid: 12, key: "rpm", name: "Engine speed", unit: "rpm", value: 812 },
          { pid: 3, key: "fuel_system", name: "Fuel system status", unit: "", value: 2 },
        ],
      },
      { type: "vehicle_info", ecu: 0x7e8, vin: "1M8GDM9AXKP042788" },
      {
        type: "value",
        ts_ms: 0,
        ecu: 0x7e8,
        pid: 0x31,
        key: "distance_since_clear",
        name: "",
        unit: "km",
        value: 1240,
        min: 0,
        max: 65535,
      },
      {
        type: "value",
        ts_ms: 0,
        ecu: 0x7e8,
        pid: 0x4e,
        key: "time_since_clear",
        name: "",
        unit: "min",
        value: 2910,
        min: 0,
        max: 65535,
      },
    );
    const report = diagnosticReport(diagnosis, T, "Family car");
    expect(report).toMatchObject({ vehicle: "Family car", vin: "1M8GDM9AXKP042788", vin_check: "Check digit valid" });
    const [engine, gearbox] = report.ecus;
    expect(engine).toMatchObject({ ecu: "7E8", mil: true, stored_count: 2, ignition: "spark", permanent: null });
    expect(engine!.stored).toEqual([
      {
        code: "P0301",
        system: "Powertrain",
        origin: "Generic",
        group: "Ignition system or misfire",
        meaning: "Cylinder 1 misfire detected",
      },
      {
        code: "P1234",
        system: "Powertrain",
        origin: "Manufacturer-specific",
        group: "Fuel and air metering (injectors)",
        meaning: null,
      },
    ]);
    expect(engine!.since_clear).toEqual({
      distance_km: 1240,
      minutes: 2910,
      warm_ups: null,
      distance_with_lamp_km: null,
      minutes_with_lamp: null,
    });
    // 1989 by the VIN; the lamp on, the evaporative system (C bit 2, D bit 2) not complete.
    expect(report.inspection).toMatchObject({
      ready: false,
      verdict: "Not ready for inspection",
      reasons: ["The check-engine lamp is on."],
      not_ready: [{ name: "Evaporative system" }],
    });
    expect(report.inspection!.rule).toMatch(/^Model year 1989, from the VIN: /);
    const page = reportPage(report);
    for (const shown of [
      "Cylinder 1 misfire detected",
      "Not ready for inspection",
      "Monitors not ready yet",
      "Evaporative system",
      "Distance since the codes were cleared</dt><dd>1,240 km",
      "Time since the codes were cleared</dt><dd>2 d 0 h 30 min",
      "<td>Fuel system status</td><td>Closed loop</td>",
    ]) {
      expect(page).toContain(shown);
    }
    expect(engine!.pending!.map((c) => c.code)).toEqual(["P0420"]);
    expect(engine!.freeze_frame).toEqual({
      code: "P0301",
      readings: [
        { pid: "0C", name: "Engine speed", value: 812, unit: "rpm", words: null },
        { pid: "03", name: "Fuel system status", value: 2, unit: "", words: "Closed loop" },
      ],
    });
    expect(gearbox).toMatchObject({ ecu: "7E9", stored: [], mil: null });
    // The JSON form is the record itself.
    expect(JSON.parse(JSON.stringify(report))).toEqual(report);
  });

  it("holds the on-board test results by monitor and the vehicle information beyond the VIN", () => {
    const diagnosis = read(
      {
        type: "monitor_tests",
        ecu: 0x7e8,
        mid: 0x21,
        tests: [{ tid: 0x80, unit_id: 0x20, value: 0.781, min: 0, max: 0.586, unit: "", passed: false }],
      },
      { type: "vehicle_info", ecu: 0x7e8, calibration_numbers: ["A1B2C3D4"], ecu_name: "ECM-EngineControl" },
    );
    diagnosis.monitorTestsRead = true;
    const report = diagnosticReport(diagnosis, T, null);
    expect(report.monitor_tests_read).toBe(true);
    expect(report.ecus[0]).toMatchObject({
      ecu_name: "ECM-EngineControl",
      calibration_numbers: ["A1B2C3D4"],
      monitor_tests: [
        {
          mid: "21",
          monitor: "Catalyst, bank 1",
          tests: [{ tid: "80", test: "Manufacturer test 80", value: 0.781, min: 0, max: 0.586, passed: false }],
        },
      ],
    });
    const doc = new DOMParser().parseFromString(reportPage(report), "text/html");
    const text = doc.body.textContent ?? "";
    for (const shown of [
      "On-board tests · Catalyst, bank 1",
      "0.781",
      "0 – 0.586",
      "Failed",
      "ECM-EngineControl",
      "A1B2C3D4",
    ]) {
      expect(text).toContain(shown);
    }
  });

  it("escapes every text from the vehicle and the user in the page, and lets nothing run", () => {
    const diagnosis = read(
      {
        type: "vehicle_info",
        ecu: 0x7e8,
        vin: HOSTILE.slice(0, 32),
        calibration_ids: ["<b>'\"&x</b>"],
        ecu_name: "<i>x</i>",
      },
      {
        type: "freeze",
        ecu: 0x7e8,
        frame: 0,
        code: "P0301",
        readings: [{ pid: 12, key: "<k>", name: HOSTILE, unit: "</td><script>x()</script>", value: 1 }],
      },
    );
    const page = reportPage(diagnosticReport(diagnosis, T, HOSTILE));
    const doc = new DOMParser().parseFromString(page, "text/html");
    expect(doc.querySelectorAll("img, script, b, i")).toHaveLength(0);
    expect(doc.querySelectorAll("[onerror]")).toHaveLength(0);
    const text = doc.body.textContent ?? "";
    for (const hostile of [HOSTILE, HOSTILE.slice(0, 32), "<b>'\"&x</b>", "</td><script>x()</script>", "<i>x</i>"]) {
      expect(text).toContain(hostile);
    }
    expect(page).toContain(`content="default-src 'none'; style-src 'unsafe-inline'"`);
    expect(page).not.toMatch(/<link|<img|<script|@import|url\(/i);
  });

  it("says when no ECU answered and how many replies were left out", () => {
    const diagnosis = new Diagnosis();
    diagnosis.begin("read");
    diagnosis.take(message({ type: "diag_end", request: "read", dropped: 2 }), T);
    const page = reportPage(diagnosticReport(diagnosis, T, null));
    expect(page).toContain("No ECU answered.");
    expect(page).toContain("2 replies from the vehicle could not be read and are left out.");
    expect(page).toContain("2027-01-02 09:30:00 UTC");
  });
});

describe("Diagnosis", () => {
  it("takes a clear's answers only while clearing, and a new read starts afresh", () => {
    const diagnosis = read(
      { type: "monitors", ecu: 0x7e8, pid: 1, data: "82076504" },
      { type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P1234"] },
    );
    diagnosis.take(message({ type: "negative", ecu: 0x7e8, service: 4, code: 0x22 }), T);
    expect(diagnosis.ecus()[0]!.clear).toBeNull();
    diagnosis.begin("clear");
    diagnosis.take(message({ type: "negative", ecu: 0x7e8, service: 4, code: 0x22 }), T);
    expect(diagnosis.ecus()[0]!.clear).toBe(0x22);
    expect(diagnosis.cleared()).toBe(false);
    diagnosis.take(message({ type: "cleared", ecu: 0x7e8 }), T);
    expect(diagnosis.cleared()).toBe(true);
    expect(diagnosis.take(message({ type: "diag_end", request: "read", dropped: 0 }), T)).toBe(false);
    expect(diagnosis.take(message({ type: "diag_end", request: "clear", dropped: 0 }), T)).toBe(true);
    expect(diagnosis.pending).toBeNull();
    diagnosis.begin("read");
    expect(diagnosis.ecus()).toEqual([]);
    diagnosis.take(message({ type: "codes", ecu: 0x7e8, service: 3, codes: [] }), T);
    expect(diagnosis.ecus()[0]!.codes.get(3)).toEqual([]);
  });

  it("keeps at most one entry per ECU identifier", () => {
    const diagnosis = new Diagnosis();
    diagnosis.begin("read");
    for (let ecu = 0x7e8; ecu <= 0x7ef; ecu += 1) {
      diagnosis.take(message({ type: "codes", ecu, service: 3, codes: [] }), T);
      diagnosis.take(message({ type: "codes", ecu, service: 7, codes: [] }), T);
    }
    expect(diagnosis.ecus().map((e) => e.ecu)).toEqual([0x7e8, 0x7e9, 0x7ea, 0x7eb, 0x7ec, 0x7ed, 0x7ee, 0x7ef]);
  });
});
