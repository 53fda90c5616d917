import { describe, expect, it } from "vitest";
import { loadAlarms, parseThreshold, saveAlarms } from "../../dashboard/alarm-thresholds";
import { MemoryStore } from "../../kit/local-store";
// The store key as it stands in the local store, written out.
const ALARMS_STORE_KEY = "zelk-obd-widget-alarms";

describe("a stored alarm entry", () => {
  const cases: [string, unknown, ReturnType<typeof parseThreshold>][] = [
    ["both bounds and a band", { low: 700, high: 3000, band: 200 }, { low: 700, high: 3000, band: 200 }],
    ["a high bound only", { high: 110 }, { low: null, high: 110, band: 0 }],
    ["a low bound only, null high", { low: 11.5, high: null, band: 0.5 }, { low: 11.5, high: null, band: 0.5 }],
    ["no bound at all", { band: 1 }, null],
    ["low not under high", { low: 3000, high: 3000 }, null],
    ["a negative band", { high: 1, band: -1 }, null],
    ["a bound given as text", { high: "3000" }, null],
    ["a band given as text", { high: 3000, band: "1" }, null],
    ["an absurd figure", { high: 1e300 }, null],
    ["an array", [700, 3000], null],
    ["a number", 3000, null],
    ["null", null, null],
  ];
  it.each(cases)("%s", (_name, entry, expected) => {
    expect(parseThreshold(entry)).toEqual(expected);
  });
});

describe("loading and saving the alarms", () => {
  it("uses the good entries and writes the unusable ones back exactly as they were", () => {
    const stored = {
      rpm: { high: 600, band: 50 },
      coolant: { low: 200, high: 100 },
      warp_drive: { high: 9 },
      speed: "fast",
    };
    const store = new MemoryStore();
    store.setItem(ALARMS_STORE_KEY, JSON.stringify(stored));
    const prefs = loadAlarms(store);
    expect(Object.fromEntries(prefs.thresholds)).toEqual({ rpm: { low: null, high: 600, band: 50 } });
    expect([...prefs.kept.keys()]).toEqual(["coolant", "warp_drive", "speed"]);
    prefs.thresholds.set("oil", { low: null, high: 130, band: 5 });
    expect(saveAlarms(store, prefs)).toBe(true);
    expect(JSON.parse(store.getItem(ALARMS_STORE_KEY)!)).toEqual({
      ...stored,
      rpm: { high: 600, band: 50 },
      oil: { high: 130, band: 5 },
    });
  });

  const unreadable: [string, string][] = [
    ["text that is not JSON", "{rpm"],
    ["an array", "[]"],
    ["a string", '"rpm"'],
    ["null", "null"],
  ];
  it.each(unreadable)("never writes over a stored value that is %s", (_name, text) => {
    const store = new MemoryStore();
    store.setItem(ALARMS_STORE_KEY, text);
    const prefs = loadAlarms(store);
    expect(prefs.writable).toBe(false);
    prefs.thresholds.set("rpm", { low: null, high: 600, band: 0 });
    expect(saveAlarms(store, prefs)).toBe(false);
    expect(store.getItem(ALARMS_STORE_KEY)).toBe(text);
  });

  it("starts empty and writable when nothing is stored", () => {
    const prefs = loadAlarms(new MemoryStore());
    expect([prefs.thresholds.size, prefs.kept.size, prefs.writable]).toEqual([0, 0, true]);
  });
});

describe("a restart", () => {
  it.each([
    ["a low bound alone", { low: 11.5, high: null, band: 0.5 }],
    ["both bounds", { low: 700, high: 3000, band: 200 }],
    ["a high bound alone", { low: null, high: 110, band: 0 }],
  ])("keeps %s as it was set", (_, threshold) => {
    const store = new MemoryStore();
    const prefs = loadAlarms(store);
    prefs.thresholds.set("voltage", threshold);
    expect(saveAlarms(store, prefs)).toBe(true);
    expect(loadAlarms(store).thresholds.get("voltage")).toEqual(threshold);
  });
});
