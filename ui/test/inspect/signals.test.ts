import { describe, expect, it } from "vitest";
import type { RawPayload, ValueMessage } from "../../protocol/messages";
import { emptyText, payloadPairs, searchText, signalNames, signalRows, updatedText } from "../../inspect/signal-rows";

const payload = (ecu: number, pid: number, data: string): RawPayload => ({
  v: 1,
  type: "obd",
  ecu,
  pid,
  ts_ms: 0,
  data,
  received: 0,
});

const value = (ecu: number, pid: number, key: string, name: string, unit: string, v: number): ValueMessage => ({
  v: 1,
  type: "value",
  ts_ms: 0,
  ecu,
  pid,
  key,
  name,
  unit,
  value: v,
  min: 0,
  max: 100000,
  received: 0,
});

const payloads = [
  payload(0x7e9, 0x0d, "410D00"),
  payload(0x7e8, 0x0c, "410C1AF8"),
  payload(0x7e8, 0x20, "4120A0000001"),
  payload(0x7e8, 0x05, "410582"),
];
const readings = [
  value(0x7e8, 0x0c, "rpm", "Engine speed", "rpm", 1726),
  value(0x7e8, 0x05, "coolant", "Coolant temperature", "°C", 90),
  value(0x7e9, 0x0d, "speed", "Vehicle speed", "km/h", 0),
  value(0x7e9, 0x44, "equivalence", "Commanded equivalence ratio", "λ", 1),
];

const ids = (filter: string) => signalRows(payloads, readings, filter).map((r) => r.id);

describe("signals table rows", () => {
  it("sorts by ECU then PID and leaves out values without a payload", () => {
    expect(ids("")).toEqual(["2024:5", "2024:12", "2024:32", "2025:13"]);
  });

  const filters: [string, string[]][] = [
    ["7e8", ["2024:5", "2024:12", "2024:32"]],
    ["RPM", ["2024:12"]],
    ["°c", ["2024:5"]],
    ["7e9 0d", ["2025:13"]],
    ["1af8", ["2024:12"]],
    ["1a f8", []],
    [" ", ["2024:5", "2024:12", "2024:32", "2025:13"]],
    ["nothing like it", []],
  ];
  it.each(filters)("filter %j", (filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it("builds the search text from the hex ids, the values and the payload", () => {
    expect(searchText(payload(0x7e8, 0x0c, "410C1AF8"), readings.slice(0, 1))).toBe(
      "7E8 0C Engine speed rpm rpm 410C1AF8",
    );
  });

  const pairs: [string, string][] = [
    ["410C1AF8", "41 0C 1A F8"],
    ["410c1af8", "41 0c 1a f8"],
    ["41", "41"],
    ["", "—"],
  ];
  it.each(pairs)("payload %j reads %j", (data, text) => {
    expect(payloadPairs(data)).toBe(text);
  });

  const names: [number, string][] = [
    [0x20, "Supported PID bitmap"],
    [0x00, "Supported PID bitmap"],
    [0x0c, "Raw OBD signal"],
  ];
  it.each(names)("PID %i without values is named %j", (pid, name) => {
    const [row] = signalRows([payload(0x7ea, pid, "41")], [], "");
    expect(signalNames(row!)).toEqual([name]);
  });

  it("names every decoded value of a PID, in arrival order", () => {
    const two = [value(0x7e8, 0x14, "o2_v", "O2 voltage", "V", 0.4), value(0x7e8, 0x14, "o2_trim", "O2 trim", "%", 2)];
    const [row] = signalRows([payload(0x7e8, 0x14, "41145A80")], two, "");
    expect(signalNames(row!)).toEqual(["O2 voltage", "O2 trim"]);
  });

  it.each([
    [12, true, "12s ago"],
    [12, false, "12s ago · offline"],
  ] as const)("age %i connected %s reads %j", (age, connected, text) => {
    expect(updatedText(age, connected)).toBe(text);
  });

  it.each([
    ["", "No OBD payloads yet. Connect the interface and start a scan."],
    [" ", "No matching signals."],
    ["zz", "No matching signals."],
  ])("empty table with filter %j", (filter, text) => {
    expect(emptyText(filter)).toBe(text);
  });
});
