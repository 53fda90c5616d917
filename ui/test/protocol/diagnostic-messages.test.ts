import { describe, expect, it } from "vitest";
import { parseDeviceMessage } from "../../protocol/parse";

const line = (fields: Record<string, unknown>) => JSON.stringify({ v: 1, ...fields });
const CATALYST = { tid: 128, unit_id: 32, value: 0.781, min: 0, max: 0.586, unit: "", passed: false };
const reading = { pid: 12, key: "rpm", name: "Engine speed", unit: "rpm", value: 812 };

describe("diagnostic messages at the gate", () => {
  it.each([
    { type: "monitors", ecu: 0x7e8, pid: 1, data: "8307E500" },
    { type: "monitors", ecu: 0x7e9, pid: 0x41, data: "00076504" },
    { type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P0420"] },
    { type: "codes", ecu: 0x7e8, service: 7, codes: [] },
    { type: "codes", ecu: 0x7e8, service: 10, codes: ["U0100"] },
    { type: "codes", ecu: 0x7e8, service: 3, codes: Array(255).fill("P0301") },
    { type: "freeze", ecu: 0x7e8, frame: 0, code: "P0301", readings: [reading] },
    { type: "vehicle_info", ecu: 0x7e8, vin: "1M8GDM9AXKP042788", calibration_ids: ["JMB*36761500"] },
    { type: "vehicle_info", ecu: 0x7e8 },
    { type: "vehicle_info", ecu: 0x7e8, calibration_numbers: ["A1B2C3D4"], ecu_name: "ECM-EngineControl" },
    { type: "monitor_tests", ecu: 0x7e8, mid: 0x21, tests: [CATALYST] },
    { type: "cleared", ecu: 0x7ef },
    { type: "diag_end", request: "read", dropped: 0 },
    { type: "diag_end", request: "clear", dropped: 2 },
  ])("takes $type %#", (fields) => {
    expect(parseDeviceMessage(line(fields))).toMatchObject(fields);
  });

  it.each([
    ["an ECU out of range", { type: "monitors", ecu: 0x7e7, pid: 1, data: "00000000" }],
    ["another PID", { type: "monitors", ecu: 0x7e8, pid: 2, data: "00000000" }],
    ["data not four bytes", { type: "monitors", ecu: 0x7e8, pid: 1, data: "000000" }],
    ["a service that lists no codes", { type: "codes", ecu: 0x7e8, service: 4, codes: [] }],
    ["one code out of form", { type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P4301"] }],
    ["a lower-case code", { type: "codes", ecu: 0x7e8, service: 3, codes: ["p0301"] }],
    ["a code that is no text", { type: "codes", ecu: 0x7e8, service: 3, codes: [301] }],
    ["more codes than a reply counts", { type: "codes", ecu: 0x7e8, service: 3, codes: Array(256).fill("P0301") }],
    ["codes not a list", { type: "codes", ecu: 0x7e8, service: 3, codes: "P0301" }],
    ["a freeze frame without its code", { type: "freeze", ecu: 0x7e8, frame: 0, readings: [] }],
    ["a half-read reading", { type: "freeze", ecu: 0x7e8, frame: 0, code: "P0301", readings: [{ pid: 12 }] }],
    [
      "a reading that is no number",
      { type: "freeze", ecu: 0x7e8, frame: 0, code: "P0301", readings: [{ ...reading, value: "812" }] },
    ],
    ["a VIN with a control character", { type: "vehicle_info", ecu: 0x7e8, vin: "1M8GDM9AXKP04278\n" }],
    ["an over-long VIN", { type: "vehicle_info", ecu: 0x7e8, vin: "1".repeat(33) }],
    ["a calibration ID too long", { type: "vehicle_info", ecu: 0x7e8, calibration_ids: ["A".repeat(17)] }],
    [
      "a verification number not eight hex digits",
      { type: "vehicle_info", ecu: 0x7e8, calibration_numbers: ["A1B2C3"] },
    ],
    ["an over-long ECU name", { type: "vehicle_info", ecu: 0x7e8, ecu_name: "E".repeat(21) }],
    [
      "a test without its verdict",
      { type: "monitor_tests", ecu: 0x7e8, mid: 1, tests: [{ ...CATALYST, passed: "no" }] },
    ],
    [
      "a test limit that is no number",
      { type: "monitor_tests", ecu: 0x7e8, mid: 1, tests: [{ ...CATALYST, max: null }] },
    ],
    ["an unknown request", { type: "diag_end", request: "erase", dropped: 0 }],
    ["a negative count", { type: "diag_end", request: "read", dropped: -1 }],
  ])("drops %s", (_, fields) => {
    expect(parseDeviceMessage(line(fields))).toBeNull();
  });
});
