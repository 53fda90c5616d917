import { beforeEach, describe, expect, it } from "vitest";
import { CUSTOM_PID, customValues } from "../../protocol/custom-readings";
import { readingKey } from "../../protocol/readings";
import type { DeviceMessage } from "../../protocol/messages";
import { parseDeviceMessage } from "../../protocol/parse";
import { TelemetryCollector } from "../../recording/telemetry-collector";
import { type TelemetryUpdate, telemetrySample } from "../../recording/telemetry-sample";
import type { RingBuffer } from "../../protocol/ring-buffer";
import { statusFields } from "../support/status-fields";
import { customReading } from "../support/custom-reading";

const T0 = 1_700_000_000_000;

// The update window, oldest first, as the next snapshot will read it.
const windowOf = (c: TelemetryCollector): TelemetryUpdate[] =>
  (c as unknown as { updates: RingBuffer<TelemetryUpdate> }).updates.toArray();
const UUID = "lmq-175d254cf6cb";
const OTHER_UUID = "lmq-0123456789ab";

function message(fields: Record<string, unknown>, now = T0): DeviceMessage {
  const parsed = parseDeviceMessage(JSON.stringify({ v: 1, ...fields }), now);
  if (!parsed) throw new Error(`fixture does not validate: ${JSON.stringify(fields)}`);
  return parsed;
}

const hello = (extra: Record<string, unknown> = {}) =>
  message({ type: "hello", device: "Lomex OBD-II Interface", firmware: "1.4.2", ...extra });
const status = (extra: Record<string, unknown> = {}) =>
  message(statusFields({ ts_ms: 10, frames: 1, requests: 2, replies: 3, ...extra }));
const value = (key: string, pid: number, v = 1, ts = 5) =>
  message({
    type: "value",
    ts_ms: ts,
    ecu: 2024,
    pid,
    key,
    name: key.toUpperCase(),
    unit: "u",
    value: v,
    min: 0,
    max: 9000,
  });
const obd = (pid: number, data = "410C1AF8", ts = 6) => message({ type: "obd", ecu: 2024, pid, ts_ms: ts, data });
const supported = (page: number, mask: number, ecu = 2024) => message({ type: "supported", ecu, page, mask });
const started = () => message({ type: "session", state: "started" });

let c: TelemetryCollector;
// A collector that can record: identified, connected, not paused.
function ready(): void {
  c.accept(hello({ device_uuid: UUID, priority_hz: 20 }), T0);
  c.accept(status(), T0);
}

beforeEach(() => {
  c = new TelemetryCollector();
});

describe("accept", () => {
  it.each([
    ["the same device_uuid keeps everything", UUID, UUID, true],
    ["a different device_uuid empties everything", UUID, OTHER_UUID, false],
    ["a hello without device_uuid after one with it empties everything", UUID, undefined, false],
    ["two hellos without device_uuid keep everything", undefined, undefined, true],
  ])("%s", (_, first, second, kept) => {
    c.accept(hello(first ? { device_uuid: first } : {}), T0);
    c.accept(status(), T0);
    c.accept(supported(0, 0x18000001), T0);
    c.accept(value("rpm", 12), T0);
    const replacement = hello(second ? { device_uuid: second, firmware: "2.0" } : { firmware: "2.0" });
    c.accept(replacement, T0 + 1);

    expect(c.identity).toBe(replacement);
    expect(c.connected).toBe(true);
    expect(c.metrics.size).toBe(kept ? 1 : 0);
    expect(c.supported.size).toBe(kept ? 1 : 0);
    expect(windowOf(c)).toHaveLength(kept ? 1 : 0);
    expect(c.status).toEqual(kept ? status() : null);
    expect(c.sequence).toBe(kept ? 1 : 0);
  });

  it.each([
    ["a first hello with device_uuid discards what came before it", { device_uuid: UUID }, 0],
    ["a first hello without device_uuid keeps what came before it", {}, 1],
  ])("%s", (_, fields, kept) => {
    c.accept(value("rpm", 12), T0);
    c.accept(hello(fields), T0);
    expect(c.metrics.size).toBe(kept);
    expect(c.sequence).toBe(kept);
  });

  it("a session start empties readings, pages and window but sequence, identity and status go on", () => {
    ready();
    c.accept(value("rpm", 12), T0);
    c.accept(obd(12), T0);
    c.accept(supported(0, 0x18000001), T0);
    c.accept(started(), T0 + 10);
    expect(c.metrics.size).toBe(0);
    expect(c.supported.size).toBe(0);
    expect(windowOf(c)).toEqual([]);
    expect(c.identity?.device_uuid).toBe(UUID);
    expect(c.status).not.toBeNull();

    c.accept(obd(13), T0 + 20);
    expect(windowOf(c).map((u) => u.sequence)).toEqual([3]);
  });

  it("a clear of the live data keeps the link's identity and numbering; a reset ends both", () => {
    ready();
    c.accept(value("rpm", 12), T0);
    c.accept(supported(0, 0x18000001), T0);
    c.clear();
    expect([c.identity?.device_uuid, c.connected, c.hasDeviceIdentity()]).toEqual([UUID, true, true]);
    expect([c.status, c.metrics.size, c.supported.size, windowOf(c)]).toEqual([null, 0, 0, []]);
    c.accept(obd(12), T0 + 1);
    expect(windowOf(c).map((u) => u.sequence)).toEqual([2]);
    c.reset();
    expect([c.identity, c.connected, c.hasDeviceIdentity(), c.sequence]).toEqual([null, false, false, 0]);
  });

  it("a scan's expired leaves everything collected", () => {
    ready();
    c.accept(value("rpm", 12), T0);
    c.accept(supported(0, 0x18000001), T0);
    c.accept(message({ type: "session", state: "expired" }), T0 + 1);
    expect([c.metrics.size, c.supported.size, windowOf(c).length, c.sequence]).toEqual([1, 1, 1, 1]);
  });

  it("makes one update per value or obd message, numbered from 1, with the fields of its kind", () => {
    c.accept(value("rpm", 12, 812.5, 1000), T0 + 1);
    c.accept(obd(12, "410C0CB2", 1001), T0 + 2);
    c.accept(status(), T0 + 3);
    c.accept(supported(32, 1), T0 + 4);
    expect(windowOf(c)).toEqual([
      {
        sequence: 1,
        timestamp_ms: T0 + 1,
        device_ts_ms: 1000,
        ecu: 2024,
        pid: 12,
        key: "rpm",
        value: 812.5,
        unit: "u",
      },
      { sequence: 2, timestamp_ms: T0 + 2, device_ts_ms: 1001, ecu: 2024, pid: 12, data: "410C0CB2" },
    ]);
  });

  it("keeps the latest mask per ECU and page in first-insertion order", () => {
    c.accept(supported(32, 5), T0);
    c.accept(supported(0, 7, 2025), T0);
    c.accept(supported(32, 9), T0);
    expect([...c.supported.values()]).toEqual([
      { ecu: 2024, page: 32, mask: 9 },
      { ecu: 2025, page: 0, mask: 7 },
    ]);
  });
});

describe("the update window", () => {
  it.each([
    // [messages, spacing in ms, entries kept, dropped, sequence of the oldest kept]
    ["entries older than 30 s leave without counting as dropped", 40, 1000, 31, 0, 10],
    ["an entry exactly 30 s old stays", 31, 1000, 31, 0, 1],
    ["more than 4096 within 30 s keeps the newest 4096 and counts the rest", 5000, 1, 4096, 904, 905],
    ["exactly 4096 drops nothing", 4096, 1, 4096, 0, 1],
  ])("%s", (_, count, spacing, kept, dropped, oldest) => {
    for (let i = 0; i < count; i++) c.accept(obd(12), T0 + i * spacing);
    const window = windowOf(c);
    expect(window).toHaveLength(kept);
    expect(c.dropped).toBe(dropped);
    expect(window[0]?.sequence).toBe(oldest);
    expect(window.at(-1)?.sequence).toBe(count);
  });

  it("dropped keeps counting until a session start or a reset, and shows in the snapshot", () => {
    ready();
    for (let i = 0; i < 4100; i++) c.accept(obd(12), T0);
    c.accept(obd(12), T0 + 500);
    expect(c.snapshot(T0 + 500)?.dropped_updates).toBe(5);
    c.accept(started(), T0 + 600);
    expect(c.dropped).toBe(0);
    for (let i = 0; i < 4097; i++) c.accept(obd(12), T0 + 700);
    c.reset();
    expect(c.dropped).toBe(0);
    expect(c.sequence).toBe(0);
  });
});

describe("snapshot", () => {
  it.each([
    ["before any hello", () => undefined, false],
    ["after a hello without device_uuid", () => c.accept(hello(), T0), false],
    [
      "while the status says paused",
      () => {
        ready();
        c.accept(status({ paused: true }), T0);
      },
      false,
    ],
    [
      "once paused turns false again",
      () => {
        ready();
        c.accept(status({ paused: true }), T0);
        c.accept(status(), T0);
      },
      true,
    ],
    [
      "after a reset",
      () => {
        ready();
        c.reset();
      },
      false,
    ],
  ])("%s", (_, arrange, expected) => {
    arrange();
    c.accept(value("coolant", 5), T0 + 100);
    expect(c.snapshot(T0 + 500) !== null).toBe(expected);
  });

  it.each([
    // [key, pid, age in ms, in the channels]
    ["rpm", 12, 1500, true],
    ["rpm", 12, 1600, false],
    ["speed", 13, 1501, false],
    ["coolant", 5, 40_000, true],
    ["coolant", 5, 45_000, true],
    ["coolant", 5, 45_001, false],
  ])("a %s value %i ms old is in the channels: %s", (key, pid, age, kept) => {
    ready();
    const now = T0 + 60_000;
    c.accept(value(key, pid), now - age);
    c.accept(obd(12), now); // so that the snapshot exists either way
    expect(c.snapshot(now)!.channels.map((ch) => ch.key)).toEqual(kept ? [key] : []);
  });

  it("skips readings newer than its time and builds channels in first-insertion order", () => {
    ready();
    c.accept(value("coolant", 5, 80, 11), T0);
    c.accept(value("rpm", 12, 800, 12), T0 + 10);
    c.accept(value("coolant", 5, 81, 13), T0 + 20);
    c.accept(value("speed", 13, 40, 14), T0 + 900);
    expect(c.snapshot(T0 + 500)?.channels).toEqual([
      {
        ecu: 2024,
        pid: 5,
        key: "coolant",
        name: "COOLANT",
        unit: "u",
        value: 81,
        timestamp_ms: T0 + 20,
        device_ts_ms: 13,
      },
      { ecu: 2024, pid: 12, key: "rpm", name: "RPM", unit: "u", value: 800, timestamp_ms: T0 + 10, device_ts_ms: 12 },
    ]);
  });

  it("gives none for a second with no fresh channel and no update", () => {
    ready();
    c.accept(obd(12), T0 + 100);
    expect(c.snapshot(T0 + 1000)).not.toBeNull();
    expect(c.snapshot(T0 + 2100)).toBeNull();
  });

  it("gives a sample for a second with fresh channels and no new update", () => {
    ready();
    c.accept(value("coolant", 5), T0 + 100);
    expect(c.snapshot(T0 + 1000)?.updates).toHaveLength(1);
    const quiet = c.snapshot(T0 + 2000, T0 + 1000);
    expect([quiet?.updates, quiet?.channels.map((ch) => ch.key)]).toEqual([[], ["coolant"]]);
  });

  it("holds a reading received in its own millisecond", () => {
    ready();
    c.accept(value("rpm", 12), T0 + 1000);
    expect(c.snapshot(T0 + 1000)?.channels.map((ch) => ch.timestamp_ms)).toEqual([T0 + 1000]);
  });

  it("adjacent intervals share no update and lose none", () => {
    ready();
    const seqs = (since: number, now: number) => c.snapshot(now, since)?.updates.map((u) => u.sequence);
    for (const t of [T0 + 1, T0 + 1000]) c.accept(obd(12), t);
    expect(seqs(T0, T0 + 1000)).toEqual([1, 2]);
    for (const t of [T0 + 1001, T0 + 1999, T0 + 2000]) c.accept(obd(12), t);
    expect(seqs(T0 + 1000, T0 + 2000)).toEqual([3, 4, 5]);
    c.accept(obd(12), T0 + 2001);
    expect(seqs(T0 + 2000, T0 + 3000)).toEqual([6]);
  });

  it("the first interval of a recording holds only updates after its start", () => {
    ready();
    for (const t of [T0 + 100, T0 + 500, T0 + 501]) c.accept(obd(12), t);
    expect(c.snapshot(T0 + 1000, T0 + 500)?.updates.map((u) => u.sequence)).toEqual([3]);
  });

  it.each([
    ["back", -5000],
    ["forward", 5000],
  ])("after the clock steps %s the next interval holds what came since the last snapshot", (_, step) => {
    ready();
    const seqs = (since: number, now: number) => c.snapshot(now, since)?.updates.map((u) => u.sequence);
    c.accept(obd(12), T0 + 500);
    expect(seqs(T0, T0 + 1000)).toEqual([1]);
    c.accept(obd(12), T0 + 1200);
    c.accept(obd(12), T0 + 1200 + step);
    expect(seqs(T0 + 1000, T0 + 2000 + step)).toEqual([2, 3]);
    expect(seqs(T0 + 2000 + step, T0 + 3000 + step)).toBeUndefined();
  });

  it("an update accepted after a snapshot in the same millisecond goes into the next one", () => {
    ready();
    const seqs = (since: number, now: number) => c.snapshot(now, since)?.updates.map((u) => u.sequence);
    c.accept(obd(12), T0 + 1000);
    expect(seqs(T0, T0 + 1000)).toEqual([1]);
    c.accept(obd(12), T0 + 1000);
    expect(seqs(T0 + 1000, T0 + 2000)).toEqual([2]);
    // Numbering starts again after a reset; the boundary follows it.
    c.reset();
    ready();
    c.accept(obd(12), T0 + 2000);
    expect(seqs(T0 + 2000, T0 + 3000)).toEqual([1]);
  });

  it("carries identity, pages, a copy of the whole status and leaves out what the hello lacked", () => {
    c.accept(hello({ device_uuid: UUID }), T0);
    const withExtras = status({ recording: true, future_field: "kept" });
    c.accept(withExtras, T0);
    c.accept(supported(0, 0xbe1fa813), T0);
    c.accept(obd(12), T0 + 10);
    const snapshot = c.snapshot(T0 + 100)!;
    expect(snapshot).toEqual({
      schema_version: 1,
      device_uuid: UUID,
      firmware: "1.4.2",
      channels: [],
      updates: [{ sequence: 1, timestamp_ms: T0 + 10, device_ts_ms: 6, ecu: 2024, pid: 12, data: "410C1AF8" }],
      supported: [{ ecu: 2024, page: 0, mask: 0xbe1fa813 }],
      dropped_updates: 0,
      status: withExtras,
    });
    expect(snapshot.status).not.toBe(withExtras);
    expect("poll_interval_ms" in snapshot || "priority_hz" in snapshot).toBe(false);

    c.accept(hello({ device_uuid: UUID, poll_interval_ms: 25, priority_hz: 20 }), T0 + 200);
    expect(c.snapshot(T0 + 300, T0)).toMatchObject({ poll_interval_ms: 25, priority_hz: 20 });
  });

  it("has no status when none has arrived", () => {
    c.accept(hello({ device_uuid: UUID }), T0);
    c.accept(obd(12), T0 + 10);
    expect(c.snapshot(T0 + 100)).not.toHaveProperty("status");
  });
});

describe("rate", () => {
  it("counts raw replies of one ECU and PID over the last second", () => {
    for (const t of [T0, T0 + 1, T0 + 500, T0 + 1000]) c.accept(obd(12), t);
    c.accept(obd(13), T0 + 500);
    c.accept(value("rpm", 12), T0 + 500);
    c.accept(message({ type: "obd", ecu: 2025, pid: 12, ts_ms: 0, data: "41" }), T0 + 500);
    expect(c.rate(2024, 12, T0 + 1000)).toBe(3);
    expect(c.rate(2024, 12, T0 + 999)).toBe(3);
    expect(c.rate(2024, 13, T0 + 1000)).toBe(1);
    expect(c.rate(2024, 12, T0 + 2001)).toBe(0);
  });
});

describe("telemetrySample", () => {
  it("wraps the snapshot with the tick's time and the fixed fields", () => {
    ready();
    c.accept(obd(12), T0 + 10);
    const snapshot = c.snapshot(T0 + 100)!;
    const drive = { adapter: "Lomex", vehicle_name: "Family estate", continues: null };
    expect(telemetrySample(snapshot, T0 + 100, drive)).toEqual({
      schema_version: 1,
      device_uuid: UUID,
      timestamp_ms: T0 + 100,
      location: null,
      health: { has_fix: false },
      extras: { source: "lomex-obd", app: "desktop", obd: snapshot, drive },
    });
  });
});

describe("forget", () => {
  it("lets go of the readings the store let go, and of no other", () => {
    ready();
    c.accept(value("rpm", 12), T0);
    c.accept(value("speed", 13), T0);
    c.forget([readingKey(2024, 12, "rpm"), readingKey(2024, 99, "other")]);
    expect([...c.metrics.values()].map((m) => m.message.key)).toEqual(["speed"]);
  });
});

describe("a custom reading", () => {
  it("is recorded with its definition, its updates marked, and a line cannot forge the definition", () => {
    ready();
    const [computed] = customValues(
      [customReading({ id: "gearbox" })],
      message({ type: "custom_reply", ts_ms: 7, header: 0x7e1, request: "221154", ecu: 0x7e9, data: [0x5a] }) as never,
      T0,
    );
    c.accept(computed!, T0);
    const snapshot = c.snapshot(T0 + 500)!;
    expect(snapshot.channels.map((ch) => [ch.key, ch.name, ch.value, ch.pid, ch.custom])).toEqual([
      [
        "custom_gearbox",
        "Gearbox oil temperature",
        50,
        CUSTOM_PID,
        { header: 0x7e1, request: "221154", formula: "A-40" },
      ],
    ]);
    expect(snapshot.updates.map((u) => ("custom" in u ? u.custom : undefined))).toEqual([true]);

    // A replay's line of the reading stands as its recording made it; none names the definition.
    const line = {
      type: "value",
      ts_ms: 1,
      ecu: 0x7e9,
      pid: CUSTOM_PID,
      name: "G",
      unit: "°C",
      value: 50,
      min: 0,
      max: 1,
    };
    expect(message({ ...line, key: "custom_gearbox", custom: { formula: "x" } })).not.toHaveProperty("custom");
    expect(parseDeviceMessage(JSON.stringify({ v: 1, ...line, key: "rpm" }))).toBeNull();
  });
});
