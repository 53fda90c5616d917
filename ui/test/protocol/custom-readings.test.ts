import { describe, expect, it } from "vitest";
import { CUSTOM_PID, type CustomReading, customFigure } from "../../protocol/custom-readings";
import { LiveStore } from "../../protocol/live-store";
import type { DeviceMessage, ValueMessage } from "../../protocol/messages";
import { customReading } from "../support/custom-reading";

const T0 = 1_700_000_000_000;

const GEARBOX = customReading();

function store(readings: readonly CustomReading[]) {
  const seen: ValueMessage[] = [];
  const live = new LiveStore({ showingData: () => true, now: () => T0, customReadings: () => readings });
  live.addConsumer({
    packet: (m: DeviceMessage) => {
      if (m.type === "value") seen.push(m);
    },
  });
  const reply = (fields: Record<string, unknown>) =>
    live.handleDeviceLine(
      JSON.stringify({ v: 1, type: "custom_reply", ts_ms: 5, header: 0x7e1, request: "221154", ...fields }),
    );
  return { live, seen, reply };
}

describe("custom readings", () => {
  it("turn a reply's bytes into a reading every consumer sees, keyed apart from the device's", () => {
    const { live, seen, reply } = store([GEARBOX, { ...GEARBOX, id: "gearbox-raw", formula: "A", name: "Raw" }]);
    reply({ ecu: 0x7e9, data: [0x5a] });
    expect(seen.map((m) => [m.key, m.value, m.name, m.unit, m.pid, m.ecu])).toEqual([
      ["custom_gearbox-oil", 50, "Gearbox oil temperature", "°C", CUSTOM_PID, 0x7e9],
      ["custom_gearbox-raw", 90, "Raw", "°C", CUSTOM_PID, 0x7e9],
    ]);
    expect(live.findReading("custom_gearbox-oil")?.value).toBe(50);
    expect(live.findReading("custom_gearbox-oil")?.received).toBe(T0);
  });

  it.each([
    ["a refusal", { ecu: 0x7e9, refused: 0x31 }],
    ["no answer", { answered: false }],
    ["too few bytes for the formula", { ecu: 0x7e9, data: [] }],
    ["another ECU's request", { ecu: 0x7e8, header: 0x7e0, data: [0x5a] }],
    ["another identifier", { ecu: 0x7e9, request: "221155", data: [0x5a] }],
    ["bytes out of range", { ecu: 0x7e9, data: [256] }],
    ["a header no ECU is asked on", { ecu: 0x7e9, header: 0x7df, data: [0x5a] }],
  ])("give no reading for %s", (_, fields) => {
    const { seen, reply } = store([GEARBOX]);
    reply(fields);
    expect(seen).toEqual([]);
  });

  it.each([
    ["(A*256+B)/100", 2, [0x12, 0x34], 46.6],
    ["(A*256+B)/3", 2, [0, 10], 3.33],
    ["A/3", 0, [10], 3],
    ["signed(A)", 0, [0xfb], -5],
  ])("%s at %d decimals over %j is %d", (formula, decimals, data, value) => {
    expect(customFigure({ formula, decimals }, data)).toEqual({ ok: true, value });
  });
});
