import { describe, expect, it } from "vitest";
import { LiveStore } from "../../protocol/live-store";
import type { DeviceMessage, ValueMessage } from "../../protocol/messages";
import type { Fuel } from "../../protocol/readings";

const T0 = 1_700_000_000_000;
const ECU = 0x7e8;
const PIDS: Record<string, number> = { map: 0x0b, baro: 0x33, maf: 0x10, fuel_rate: 0x5e, speed: 0x0d, boost: 0x70 };

class Drive {
  time = T0;
  fuel: Fuel = "petrol";
  readonly seen: ValueMessage[] = [];
  readonly store = new LiveStore({ showingData: () => true, now: () => this.time, fuel: () => this.fuel });

  constructor() {
    this.store.addConsumer({
      packet: (m: DeviceMessage) => {
        if (m.type === "value" && m.derived) this.seen.push(m);
      },
    });
    this.status();
  }

  status(): void {
    this.line({ type: "status", ts_ms: 0, ecu: ECU, frames: 0, requests: 0, replies: 0, tx_errors: 0 });
  }
  line(fields: Record<string, unknown>): void {
    const full = { v: 1, rx_errors: 0, bus_state: 1, rx_missed: 0, paused: false, ...fields };
    this.store.handleDeviceLine(JSON.stringify(full));
  }
  value(key: string, value: number, ecu = ECU): void {
    const pid = PIDS[key] ?? 1;
    this.line({ type: "value", ts_ms: 0, ecu, pid, key, name: key, unit: "u", value, min: 0, max: 1000 });
  }
  advance(ms: number): void {
    this.time += ms;
  }
  find(key: string): ValueMessage | null {
    return this.store.findReading(key);
  }
}

type Step = [key: string, value: number, ecu?: number] | number | Fuel;

function drive(steps: readonly Step[]): Drive {
  const d = new Drive();
  for (const step of steps) {
    if (typeof step === "number") d.advance(step);
    else if (typeof step === "string") d.fuel = step;
    else d.value(...step);
  }
  return d;
}

describe("derived readings", () => {
  // 10 g/s of air: petrol 10 / 14.7 / 745 × 3600, diesel 10 / 14.5 / 832 × 3600 litres an hour.
  const PETROL_FLOW = (10 / 14.7 / 745) * 3600;
  const DIESEL_FLOW = (10 / 14.5 / 832) * 3600;
  const cases: [string, readonly Step[], string, number | null][] = [
    ["boost from one ECU", [["map", 150], 2000, ["baro", 100]], "boost", 50],
    [
      "boost from two ECUs",
      [
        ["map", 150],
        ["baro", 100, 0x7e9],
      ],
      "boost",
      null,
    ],
    [
      "boost ignores a device's boost",
      [
        ["boost", 9],
        ["map", 150],
      ],
      "boost",
      null,
    ],
    ["fuel flow from the fuel rate", [["fuel_rate", 3.2]], "fuel_flow", 3.2],
    [
      "fuel rate wins over air flow",
      [
        ["maf", 10],
        ["fuel_rate", 2.5],
        ["maf", 20],
      ],
      "fuel_flow",
      2.5,
    ],
    ["fuel flow from air flow, petrol", [["maf", 10]], "fuel_flow", PETROL_FLOW],
    ["fuel flow from air flow, diesel", ["diesel", ["maf", 10]], "fuel_flow", DIESEL_FLOW],
    [
      "economy on the move",
      [
        ["maf", 10],
        ["speed", 50],
      ],
      "economy",
      (PETROL_FLOW * 100) / 50,
    ],
    [
      "economy at a standstill",
      [
        ["maf", 10],
        ["speed", 50],
        ["speed", 0],
      ],
      "economy",
      null,
    ],
    [
      "flow at a standstill",
      [
        ["maf", 10],
        ["speed", 0],
      ],
      "fuel_flow",
      PETROL_FLOW,
    ],
    ["economy without fuel figures", [["speed", 50]], "economy", null],
    [
      "fuel flow without its inputs",
      [
        ["speed", 50],
        ["map", 100],
      ],
      "fuel_flow",
      null,
    ],
    // 36 km/h for 10 s is 0.1 km; the two seconds across a 6 s gap add nothing.
    [
      "trip distance",
      [
        ["speed", 36],
        ...Array(10)
          .fill([1000, ["speed", 36]])
          .flat(),
      ],
      "trip_distance",
      0.1,
    ],
    ["trip distance over a gap", [["speed", 36], 6000, ["speed", 36], 1000, ["speed", 36]], "trip_distance", 0.01],
    ["trip fuel", [["fuel_rate", 3.6], 1000, ["fuel_rate", 3.6]], "trip_fuel", 0.001],
    [
      "trip economy under 0.1 km",
      [["fuel_rate", 3.6], ["speed", 36], 1000, ["fuel_rate", 3.6], ["speed", 36]],
      "trip_economy",
      null,
    ],
    // 0.011 L over 0.11 km.
    [
      "trip economy over 0.1 km",
      [
        ["fuel_rate", 3.6],
        ["speed", 36],
        ...Array(11)
          .fill([1000, ["fuel_rate", 3.6], ["speed", 36]])
          .flat(),
      ],
      "trip_economy",
      10,
    ],
  ];

  it.each(cases)("%s", (_name, steps, key, expected) => {
    const reading = drive(steps).find(key);
    if (expected === null) {
      expect(reading).toBeNull();
      return;
    }
    expect(reading?.derived).toBe(true);
    expect(reading!.value).toBeCloseTo(expected, 4);
  });

  it("stamps a reading with its newest input and hands it to the consumers", () => {
    const d = drive([["map", 150], 2000, ["baro", 100]]);
    const boost = d.find("boost")!;
    expect(boost.received).toBe(T0 + 2000);
    expect(d.seen.map((m) => [m.key, m.value])).toEqual([["boost", 50]]);
  });

  it("is stale as soon as an input is", () => {
    // Speed is stale after 5 s; the fuel rate only after 15 s.
    const d = drive([["fuel_rate", 3], ["speed", 40], 3000]);
    d.status();
    d.value("fuel_rate", 3);
    expect(d.store.isStale(d.find("economy")!)).toBe(false);
    d.advance(3000);
    d.status();
    d.value("fuel_rate", 3);
    expect(d.store.isStale(d.find("fuel_flow")!)).toBe(false);
    expect(d.store.isStale(d.find("economy")!)).toBe(true);
  });

  it("keeps the trip across a reopened link, empties it with the live data and on reset", () => {
    const steps: Step[] = [["speed", 36], 1000, ["speed", 36]];
    const d = drive(steps);
    const trip = () => d.find("trip_distance")?.value ?? null;
    d.store.clearLive({ keepTrip: true });
    d.status();
    // No time is counted between the last speed before and the first after.
    d.advance(1000);
    d.value("speed", 36);
    expect(trip()).toBeCloseTo(0.01, 6);
    d.store.resetTrip();
    expect(trip()).toBeNull();
    d.value("speed", 36);
    expect(trip()).toBe(0);
    d.advance(1000);
    d.value("speed", 36);
    d.store.clearLive();
    d.status();
    d.value("speed", 36);
    expect(trip()).toBe(0);
  });

  it("keeps a line from passing for a derived reading", () => {
    const d = new Drive();
    d.line({
      type: "value",
      ts_ms: 0,
      ecu: ECU,
      pid: 1,
      key: "boost",
      name: "b",
      unit: "",
      value: 1,
      min: 0,
      max: 9,
      derived: true,
    });
    expect(d.find("boost")).toBeNull();
  });
});
