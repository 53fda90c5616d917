import { describe, expect, it } from "vitest";
import { LiveStore } from "../../protocol/live-store";
import { ReadingHistory } from "../../protocol/reading-history";
import { DERIVED_PID } from "../../protocol/readings";
import { TelemetryCollector } from "../../recording/telemetry-collector";
import { telemetrySample } from "../../recording/telemetry-sample";
import { SampleLines } from "../../replay/sample-lines";
import { statusFields } from "../support/status-fields";

const T0 = 1_700_000_000_000;
const ECU = 0x7e8;

class Source {
  time = T0;
  readonly store = new LiveStore({ showingData: () => true, now: () => this.time });
  readonly collector = new TelemetryCollector();
  readonly history = new ReadingHistory(this.store);

  constructor() {
    this.store.addConsumer(this.collector);
    this.store.addConsumer(this.history);
  }

  line(fields: Record<string, unknown>): void {
    this.store.handleDeviceLine(JSON.stringify({ v: 1, ...fields }));
  }
  status(): void {
    this.line(statusFields({ ecu: ECU }));
  }
  value(key: string, pid: number, value: number, unit: string): void {
    this.line({ type: "value", ts_ms: 0, ecu: ECU, pid, key, name: key, unit, value, min: 0, max: 1000 });
  }
}

function replay(samples: unknown[]): LiveStore {
  const lines = new SampleLines();
  let now = 0;
  const store = new LiveStore({ showingData: () => true, now: () => now });
  for (const sample of samples) {
    for (const { at, line } of lines.lines(sample) ?? []) {
      now = at;
      expect(JSON.parse(line).derived).toBeUndefined();
      store.handleDeviceLine(line);
    }
  }
  return store;
}

describe("a derived reading from the store to a recording and back", () => {
  it("is recorded as a derived channel without a PID and replayed from its inputs with the same figure", () => {
    const source = new Source();
    source.line({ type: "hello", device: "d", firmware: "1.0", device_uuid: "lmq-0123456789ab" });
    source.status();
    source.value("maf", 0x10, 12, "g/s");
    source.value("speed", 0x0d, 60, "km/h");
    source.time += 500;
    source.value("speed", 0x0d, 62, "km/h");
    const economy = source.store.findReading("economy")!;
    const key = source.store.readingKey(ECU, DERIVED_PID, "economy");
    expect(source.history.get(key)?.latest()?.v).toBe(economy.value);

    const snapshot = source.collector.snapshot(source.time + 100)!;
    const channel = snapshot.channels.find((c) => c.key === "economy")!;
    expect(channel).toMatchObject({ derived: true, name: "Instant economy", unit: "L/100 km", value: economy.value });
    expect("pid" in channel).toBe(false);
    expect(snapshot.updates.some((u) => "key" in u && u.key === "economy")).toBe(false);

    const replayed = replay([telemetrySample(snapshot, source.time + 100)]);
    for (const key of ["fuel_flow", "economy", "trip_distance"]) {
      expect(replayed.findReading(key)?.value, key).toBeCloseTo(source.store.findReading(key)!.value, 9);
    }
    // Computed once, from the replayed inputs: one reading per key.
    expect([...replayed.readings.values()].filter((r) => r.key === "economy")).toHaveLength(1);
  });

  it("computes the derived readings of an older recording that holds only their inputs", () => {
    const channel = (key: string, pid: number, value: number, unit: string) => ({
      ecu: ECU,
      pid,
      key,
      name: key,
      unit,
      value,
      timestamp_ms: T0 - 200,
      device_ts_ms: 0,
    });
    const sample = {
      schema_version: 1,
      timestamp_ms: T0,
      extras: {
        obd: {
          firmware: "1.0",
          device_uuid: "lmq-0123456789ab",
          channels: [channel("fuel_rate", 0x5e, 4, "L/h"), channel("speed", 0x0d, 80, "km/h")],
          updates: [],
          supported: [],
        },
      },
    };
    expect(replay([sample]).findReading("economy")?.value).toBeCloseTo(5, 9);
  });
});
