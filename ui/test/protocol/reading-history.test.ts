import { beforeEach, describe, expect, it } from "vitest";
import { LiveStore } from "../../protocol/live-store";
import type { ValueMessage } from "../../protocol/messages";
import {
  HISTORY_SPAN_MS,
  MAX_HISTORY_SAMPLES,
  MAX_SERIES_CAPACITY,
  ReadingHistory,
} from "../../protocol/reading-history";

const T0 = 1_700_000_000_000;

// The store on a hand-moved clock, with the history registered as its consumer.
class Harness {
  time = T0;
  store = new LiveStore({ showingData: () => true, now: () => this.time });
  history = new ReadingHistory(this.store);

  constructor() {
    this.store.addConsumer(this.history);
  }

  value(key: string, value: number | string, ecu = 2024, pid = 12): void {
    this.store.handleDeviceLine(
      JSON.stringify({ v: 1, type: "value", ts_ms: 0, ecu, pid, key, name: key, unit: "u", value, min: 0, max: 1e6 }),
    );
  }

  series(key: string, ecu = 2024, pid = 12) {
    return this.history.get(this.store.readingKey(ecu, pid, key));
  }
}

let h: Harness;
beforeEach(() => {
  h = new Harness();
});

describe("reading history", () => {
  it("keeps each reading's values in arrival order on the store's clock", () => {
    for (const [dt, key, v] of [
      [0, "rpm", 800],
      [25, "speed", 0],
      [25, "rpm", 820],
      [500, "rpm", 900],
    ] as const) {
      h.time += dt;
      h.value(key, v);
    }
    expect(h.series("rpm")?.toArray()).toEqual([
      { t: T0, v: 800 },
      { t: T0 + 50, v: 820 },
      { t: T0 + 550, v: 900 },
    ]);
    expect(h.series("speed")?.toArray()).toEqual([{ t: T0 + 25, v: 0 }]);
    expect(h.history.latestTime()).toBe(T0 + 550);
  });

  it("keeps readings of other ECUs and PIDs apart", () => {
    h.value("rpm", 1, 2024, 12);
    h.value("rpm", 2, 2025, 12);
    h.value("rpm", 3, 2024, 13);
    expect(
      [h.series("rpm", 2024, 12), h.series("rpm", 2025, 12), h.series("rpm", 2024, 13)].map((s) => s?.toArray()),
    ).toEqual([[{ t: T0, v: 1 }], [{ t: T0, v: 2 }], [{ t: T0, v: 3 }]]);
  });

  it("drops samples older than the span as new ones arrive", () => {
    for (const dt of [0, 60_000, HISTORY_SPAN_MS - 60_000, 1]) {
      h.time += dt;
      h.value("rpm", dt);
    }
    expect(
      h
        .series("rpm")
        ?.toArray()
        .map((s) => s.t - T0),
    ).toEqual([60_000, HISTORY_SPAN_MS, HISTORY_SPAN_MS + 1]);
  });

  it("grows with a fast reading up to its bound, then keeps only the newest", () => {
    // 100 a second for the whole span, twice what the bound allows, handed straight to the
    // consumer: the same message object at every time.
    const message = { type: "value", ecu: 2024, pid: 12, key: "rpm", value: 0 } as ValueMessage;
    const total = 2 * MAX_SERIES_CAPACITY;
    for (let i = 0; i < total; i++) {
      message.value = i;
      h.history.packet(message, T0 + i * 10);
    }
    const series = h.series("rpm")!;
    expect(series.capacity).toBe(MAX_SERIES_CAPACITY);
    expect(series.size).toBe(MAX_SERIES_CAPACITY);
    expect(series.at(0)).toEqual({ t: T0 + (total - MAX_SERIES_CAPACITY) * 10, v: total - MAX_SERIES_CAPACITY });
    expect(series.latest()).toEqual({ t: T0 + (total - 1) * 10, v: total - 1 });
  });

  it("stays small for a slow reading however long it runs", () => {
    for (let i = 0; i < 3 * 900; i++) {
      h.time = T0 + i * 1000;
      h.value("coolant", 90);
    }
    expect(h.series("coolant")!.capacity).toBe(HISTORY_SPAN_MS / 1000);
  });

  it.each([
    ["an unparsable value", "fast"],
    ["a line that is no value", null],
  ])("ignores %s", (_, value) => {
    if (value === null) h.store.handleDeviceLine('{"v":1,"type":"supported","ecu":2024,"page":0,"mask":1}');
    else h.value("rpm", value);
    expect(h.history.latestTime()).toBeNull();
  });

  it("starts again when time goes back", () => {
    h.value("rpm", 1);
    h.value("speed", 5);
    h.time -= 1000;
    h.value("rpm", 2);
    expect(h.series("rpm")?.toArray()).toEqual([{ t: T0 - 1000, v: 2 }]);
    expect(h.series("speed")).toBeUndefined();
  });

  it("is emptied with the live data", () => {
    h.value("rpm", 1);
    h.store.clearLive();
    expect(h.series("rpm")).toBeUndefined();
    expect(h.history.latestTime()).toBeNull();
  });

  it("outlives a new scan, whose readings carry on the same series", () => {
    h.value("rpm", 1);
    h.time += 1000;
    h.store.handleDeviceLine('{"v":1,"type":"session","state":"started"}');
    h.value("rpm", 2);
    expect(
      h
        .series("rpm")
        ?.toArray()
        .map((s) => s.v),
    ).toEqual([1, 2]);
  });

  it.each([
    ["before the first sample", T0 - 1, null],
    ["at a sample", T0 + 1000, 2],
    ["between samples", T0 + 1500, 2],
    ["after the last sample", T0 + 9000, 3],
  ])("reads the value %s", (_, t, expected) => {
    for (const [dt, v] of [
      [0, 1],
      [1000, 2],
      [1000, 3],
    ] as const) {
      h.time += dt;
      h.value("rpm", v);
    }
    expect(h.series("rpm")!.valueAt(t)).toBe(expected);
  });

  it("holds little for a reading seen once, and nothing once the store lets it go", () => {
    h.value("once", 1);
    expect(h.history.allocated).toBeLessThanOrEqual(16);
    h.history.forget([h.store.readingKey(2024, 12, "once")]);
    expect([h.series("once"), h.history.allocated]).toEqual([undefined, 0]);
  });
});

// A device sending new readings at full speed once held a 900-slot buffer for each, for ever.
describe("the history's total", () => {
  it("stays within its fixed total, letting go of the series updated longest ago but the plotted", () => {
    const plotted = new Set<string>();
    const history = new ReadingHistory(h.store, (key) => plotted.has(key));
    const message = { type: "value", ecu: 2024, pid: 12, key: "", value: 0 } as ValueMessage;
    const feed = (key: string, t: number) => {
      message.key = key;
      history.packet(message, t);
    };
    // One fast reading, plotted, filling its series first.
    plotted.add(h.store.readingKey(2024, 12, "fast"));
    for (let i = 0; i < MAX_SERIES_CAPACITY; i++) feed("fast", T0 + i);
    // Then ever new readings, each a few samples.
    let t = T0 + MAX_SERIES_CAPACITY;
    for (let n = 0; n < 200_000; n++) for (let i = 0; i < 4; i++) feed(`made-up-${n}`, t++);
    expect(history.allocated).toBeLessThanOrEqual(MAX_HISTORY_SAMPLES);
    expect(history.get(h.store.readingKey(2024, 12, "fast"))?.size).toBe(MAX_SERIES_CAPACITY);
    expect(history.get(h.store.readingKey(2024, 12, "made-up-0"))).toBeUndefined();
    expect(history.get(h.store.readingKey(2024, 12, "made-up-199999"))?.size).toBe(4);
  });
});
