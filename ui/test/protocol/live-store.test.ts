import { beforeEach, describe, expect, it } from "vitest";
import type { DeviceMessage } from "../../protocol/messages";
import { LiveStore } from "../../protocol/live-store";
import { MAX_READINGS, READINGS_DROPPED_AT_ONCE } from "../../protocol/reading-bound";
import { statusFields } from "../support/status-fields";

const T0 = 1_700_000_000_000;

class Harness {
  time = T0;
  connected = true;
  store = new LiveStore({
    showingData: () => this.connected,
    now: () => this.time,
  });

  line(fields: Record<string, unknown>): void {
    this.store.handleDeviceLine(JSON.stringify({ v: 1, ...fields }));
  }
  value(ecu: number, key: string, value = 1, pid = 12): void {
    this.line({ type: "value", ts_ms: 0, ecu, pid, key, name: key, unit: "u", value, min: 0, max: 100 });
  }
  status(fields: Record<string, unknown> = {}): void {
    this.line(statusFields(fields));
  }
  supported(ecu: number, mask: number, page = 0): void {
    this.line({ type: "supported", ecu, page, mask });
  }
  advance(ms: number): void {
    this.time += ms;
  }
}

let h: Harness;
beforeEach(() => {
  h = new Harness();
});

describe("handleDeviceLine", () => {
  it("keeps the last 300 lines, valid or not", () => {
    for (let i = 1; i <= 301; i += 1) h.store.handleDeviceLine(`line ${i}`);
    const lines = h.store.consoleLines.lines();
    expect(lines).toHaveLength(300);
    expect(lines[0]).toBe("line 2");
    expect(lines.at(-1)).toBe("line 301");
  });

  it("lets an invalid line only grow the console", () => {
    const seen: DeviceMessage[] = [];
    h.store.addConsumer({ packet: (m) => seen.push(m) });
    h.store.handleDeviceLine('{"v":1,"type":"value","ecu":2024}');
    expect(h.store.consoleLines.size).toBe(1);
    expect(seen).toHaveLength(0);
    expect(h.store.readings.size).toBe(0);
  });

  it("replaces a reading in place, keeping its map position", () => {
    h.value(2024, "rpm", 800);
    h.value(2024, "speed", 10, 13);
    h.value(2024, "rpm", 900);
    expect([...h.store.readings.values()].map((r) => [r.key, r.value])).toEqual([
      ["rpm", 900],
      ["speed", 10],
      ["trip_distance", 0],
    ]);
  });

  it("stamps raw payloads with the dispatch time", () => {
    h.line({ type: "obd", ecu: 2025, pid: 12, ts_ms: 3, data: "410C1AF8" });
    expect(h.store.rawPayloads.get(2025 * 256 + 12)).toMatchObject({ data: "410C1AF8", received: T0 });
  });

  it("calls the consumers in registration order before updating the store, and its listeners after", () => {
    const order: string[] = [];
    h.store.subscribe((m) => order.push(`listener ${m?.type} ${h.store.readings.size}`));
    h.store.addConsumer({ packet: (_m, now) => order.push(`first ${now === T0} ${h.store.readings.size}`) });
    h.store.addConsumer({ packet: () => order.push("second") });
    h.store.addConsumer({ packet: () => order.push("third") });
    h.value(2024, "rpm");
    expect(order).toEqual(["first true 0", "second", "third", "listener value 1"]);
  });

  it.each([
    ["an invalid line", () => h.store.handleDeviceLine("not json"), [null]],
    ["a clear", () => h.store.clearLive(), [null]],
    ["a status", () => h.status(), ["status"]],
  ])("tells its listeners of %s", (_name, act, expected) => {
    const told: (string | null)[] = [];
    h.store.subscribe((m) => told.push(m?.type ?? null));
    act();
    expect(told).toEqual(expected);
  });

  it("builds supported sets, creating an empty one for mask 0", () => {
    h.supported(2024, 0x00180000);
    h.supported(2024, 0x80000000, 32);
    h.supported(2025, 0);
    expect([...h.store.supportedPids.get(2024)!]).toEqual([12, 13, 33]);
    expect(h.store.supportedPids.get(2025)!.size).toBe(0);
  });

  it("labels the interface from its hello", () => {
    h.line({ type: "hello", device: "Lomex OBD-II", firmware: "1.4.2" });
    expect(h.store.deviceLabel).toBe("Lomex OBD-II · firmware 1.4.2");
  });

  it("clears readings, payloads and supported sets on a session start, keeping the rest", () => {
    h.line({ type: "hello", device: "D", firmware: "F" });
    h.status();
    h.value(2024, "rpm");
    h.line({ type: "obd", ecu: 2024, pid: 12, ts_ms: 3, data: "" });
    h.supported(2024, 1);
    h.line({ type: "session", state: "started" });
    expect([h.store.readings.size, h.store.rawPayloads.size, h.store.supportedPids.size]).toEqual([0, 0, 0]);
    expect(h.store.consoleLines.size).toBe(6);
    expect(h.store.deviceLabel).toBe("D · firmware F");
    expect(h.store.lastStatus).not.toBeNull();
  });

  it("clearLive empties everything, tells its consumers and restores the label", () => {
    let resets = 0;
    h.store.addConsumer({ packet: () => undefined, clear: () => (resets += 1) });
    h.line({ type: "hello", device: "D", firmware: "F" });
    h.status();
    h.value(2024, "rpm");
    h.supported(2024, 1);
    h.store.clearLive();
    expect(resets).toBe(1);
    expect(h.store.consoleLines.size).toBe(0);
    expect([h.store.readings.size, h.store.supportedPids.size]).toEqual([0, 0]);
    expect([h.store.lastStatus, h.store.lastStatusAt, h.store.deviceLabel]).toEqual([null, 0, "USB OBD-II interface"]);
  });
});

describe("findReading", () => {
  it.each([
    ["status ecu 2025", 2025, 2025],
    ["no status", null, 2024],
    ["status ecu -1", -1, 2024],
    ["status ecu 2026 (lowest ECU wins)", 2026, 2024],
  ])("%s", (_, statusEcu, expected) => {
    h.value(2025, "rpm");
    h.value(2024, "rpm");
    if (statusEcu !== null) h.status({ ecu: statusEcu });
    expect(h.store.findReading("rpm")?.ecu).toBe(expected);
    expect(h.store.activeEcu()).toBe(statusEcu !== null && statusEcu >= 0 ? statusEcu : 2024);
  });

  it.each([
    ["a session start", () => h.line({ type: "session", state: "started" })],
    ["clearLive", () => h.store.clearLive()],
  ])("finds none of the readings %s let go, and what comes after it", (_, clear) => {
    h.value(2024, "rpm", 1);
    h.value(2025, "rpm", 2);
    h.value(2024, "speed", 3, 13);
    clear();
    expect([h.store.findReading("rpm"), h.store.findReading("speed")]).toEqual([null, null]);
    h.value(2025, "rpm", 4);
    expect(h.store.findReading("rpm")).toMatchObject({ ecu: 2025, value: 4 });
  });

  it("returns the first in map order on an ECU tie and null when absent", () => {
    h.value(2025, "rpm", 1, 12);
    h.value(2025, "rpm", 2, 99);
    h.status({ ecu: 2030 });
    expect(h.store.findReading("rpm")?.pid).toBe(12);
    expect(h.store.findReading("speed")).toBeNull();
  });
});

describe("isStale", () => {
  const fresh = (key: string, ecu = 2024) => {
    h.status();
    h.value(ecu, key);
    return h.store.findReading(key)!;
  };

  it.each([
    // key, supported mask for the reading's ECU (null: no set), age in ms, stale?
    ["rpm", null, 5999, false],
    ["rpm", null, 6000, true],
    ["speed", null, 6000, true],
    ["coolant", null, 26999, false], // no set: max(15, 0.6*30+8) = 26
    ["coolant", null, 27000, true],
    ["coolant", 0, 15999, false], // empty set: 15
    ["coolant", 0, 16000, true],
    ["coolant", 0xfffffffe, 26999, false], // 31 PIDs: 26.6
    ["coolant", 0xfffffffe, 27000, true],
  ])("%s with mask %s at %i ms → %s", (key, mask, age, stale) => {
    if (mask !== null) h.supported(2024, mask);
    const reading = fresh(key);
    h.advance(age);
    h.status(); // keep the status stream current so only the age counts
    expect(h.store.isStale(reading)).toBe(stale);
  });

  it("makes every reading stale without a status for more than 4 s, or when disconnected", () => {
    const reading = fresh("coolant");
    h.advance(4000);
    expect(h.store.isStale(reading)).toBe(false);
    h.advance(1);
    expect(h.store.isStale(reading)).toBe(true);
    h.status();
    h.connected = false;
    expect(h.store.isStale(reading)).toBe(true);
  });

  it("ageSeconds floors and never goes negative", () => {
    expect(h.store.ageSeconds(T0 - 1999)).toBe(1);
    expect(h.store.ageSeconds(T0 + 5000)).toBe(0);
  });

  it("ageSeconds reads the time at the last whole-second tick", () => {
    h.time = T0 + 999;
    expect([h.store.ageSeconds(T0 - 1), h.store.ageSeconds(T0 - 1001), h.store.ageSeconds(T0 + 500)]).toEqual([
      0, 1, 0,
    ]);
    h.time = T0 + 1000;
    expect([h.store.ageSeconds(T0 - 1), h.store.ageSeconds(T0 - 1001), h.store.ageSeconds(T0 + 500)]).toEqual([
      1, 2, 0,
    ]);
  });
});

describe("the clock horizon", () => {
  // Each query's answer stays the same up to the horizon it reports and changes at it, with no
  // new data in between; answers that time alone never changes report none.
  const cases: [string, (h: Harness) => () => unknown, number | null][] = [
    ["an age in whole seconds", (h) => () => h.store.ageSeconds(T0 - 1500), 1000],
    ["an age of a time still ahead", (h) => () => h.store.ageSeconds(T0 + 2500), 4000],
    [
      "a fresh status",
      (h) => {
        h.status();
        return () => h.store.statusFresh();
      },
      4000,
    ],
    ["no status at all", (h) => () => h.store.statusFresh(), null],
    [
      "a priority reading, the status stream ending first",
      (h) => {
        h.status();
        h.value(2024, "rpm");
        const reading = h.store.readings.values().next().value!;
        return () => h.store.isStale(reading);
      },
      4001,
    ],
    [
      "a reading past its own limit first",
      (h) => {
        h.value(2024, "rpm");
        h.advance(3000);
        h.status();
        const reading = h.store.readings.values().next().value!;
        return () => h.store.isStale(reading);
      },
      3000,
    ],
    [
      "a stale reading",
      (h) => {
        h.value(2024, "rpm");
        const reading = h.store.readings.values().next().value!;
        h.connected = false;
        return () => h.store.isStale(reading);
      },
      null,
    ],
  ];

  it.each(cases)("%s", (_name, setup, after) => {
    const query = setup(h);
    const start = h.time;
    h.store.takeClockHorizon();
    const first = query();
    const horizon = h.store.takeClockHorizon();
    if (after === null) {
      expect(horizon).toBe(Number.POSITIVE_INFINITY);
      return;
    }
    expect(horizon - start).toBe(after);
    h.time = horizon - 1;
    expect(query()).toEqual(first);
    h.time = horizon;
    expect(query()).not.toEqual(first);
  });

  it("reports the earliest of the answers given since it was last taken, then starts afresh", () => {
    h.store.ageSeconds(T0 - 200);
    h.store.ageSeconds(T0 - 1900);
    expect(h.store.takeClockHorizon()).toBe(T0 + 1000);
    expect(h.store.takeClockHorizon()).toBe(Number.POSITIVE_INFINITY);
  });
});

// A device that makes up a new key every line once grew the page to gigabytes.
describe("the bound on distinct readings", () => {
  it("lets the longest unseen readings go past the bound, told once and to every consumer", () => {
    let told = 0;
    const forgotten: string[] = [];
    const store = new LiveStore({ showingData: () => true, now: () => h.time, readingsDropped: () => told++ });
    store.addConsumer({ packet: () => undefined, forget: (keys) => forgotten.push(...keys) });
    const value = (key: string) =>
      store.handleDeviceLine(
        JSON.stringify({
          v: 1,
          type: "value",
          ts_ms: 0,
          ecu: 2024,
          pid: 12,
          key,
          name: key,
          unit: "u",
          value: 1,
          min: 0,
          max: 2,
        }),
      );
    for (let i = 0; i < MAX_READINGS; i++) {
      h.advance(1);
      value(`k${i}`);
    }
    h.advance(1);
    value("k0"); // seen again: now the newest
    expect([store.readings.size, told]).toEqual([MAX_READINGS, 0]);
    h.advance(1);
    value("new");
    expect(store.readings.size).toBe(MAX_READINGS + 1 - READINGS_DROPPED_AT_ONCE);
    expect(forgotten).toEqual(
      Array.from({ length: READINGS_DROPPED_AT_ONCE }, (_, i) => store.readingKey(2024, 12, `k${i + 1}`)),
    );
    expect([store.findReading("k0") !== null, store.findReading("k1"), store.findReading("new") !== null]).toEqual([
      true,
      null,
      true,
    ]);
    for (let i = 0; i < 2 * READINGS_DROPPED_AT_ONCE; i++) value(`more${i}`);
    expect([told, store.readings.size <= MAX_READINGS]).toEqual([1, true]);
    store.clearLive();
    for (let i = 0; i <= MAX_READINGS; i++) value(`again${i}`);
    expect(told).toBe(2);
  });
});

describe("the end of a scan", () => {
  it("keeps every reading, payload and supported PID when the session expires", () => {
    const h = new Harness();
    h.line({ type: "session", state: "started" });
    h.supported(0x7e8, 0x80000000);
    h.value(0x7e8, "rpm", 800, 12);
    h.value(0x7e8, "coolant", 90, 5);
    h.line({ type: "obd", ts_ms: 0, ecu: 0x7e8, pid: 12, data: "410C0C80" });
    h.line({ type: "session", state: "expired" });
    expect([h.store.findReading("rpm")?.value, h.store.findReading("coolant")?.value]).toEqual([800, 90]);
    expect(h.store.rawPayloads.size).toBe(1);
    expect([...(h.store.supportedPids.get(0x7e8) ?? [])]).toEqual([1]);
  });
});
