import { describe, expect, it } from "vitest";
import { AlarmMonitor, type AlarmLevel, nextLevel } from "../../dashboard/alarm-state";
import type { Threshold } from "../../dashboard/alarm-thresholds";

const rpm: Threshold = { low: 700, high: 3000, band: 200 };
const highOnly: Threshold = { low: null, high: 100, band: 0 };

describe("alarm hysteresis", () => {
  // Each value is one fresh reading; the levels after each, and how many alarms were said.
  const cases: [string, Threshold, number[], AlarmLevel[], number][] = [
    ["inside the bounds", rpm, [800, 2500, 2999], ["clear", "clear", "clear"], 0],
    ["at a bound is not beyond it", rpm, [3000, 700], ["clear", "clear"], 0],
    ["over the high bound", rpm, [2900, 3001], ["clear", "high"], 1],
    [
      "wavering at the bound says it once",
      rpm,
      [3100, 2950, 3100, 2850, 3050],
      ["high", "high", "high", "high", "high"],
      1,
    ],
    ["clears only through the band", rpm, [3100, 2801, 2800, 3100], ["high", "high", "clear", "high"], 2],
    ["under the low bound and back", rpm, [650, 850, 900, 690], ["low", "low", "clear", "low"], 2],
    ["straight from high to low", rpm, [3500, 500], ["high", "low"], 2],
    ["no band clears at the bound", highOnly, [101, 100, 101], ["high", "clear", "high"], 2],
    ["a missing low bound never alarms low", highOnly, [-1e6], ["clear"], 0],
  ];
  it.each(cases)("%s", (_name, threshold, values, levels, said) => {
    const monitor = new AlarmMonitor(new Map([["rpm", threshold]]));
    const seen: AlarmLevel[] = [];
    let crossings = 0;
    for (const value of values) {
      crossings += monitor.update([{ key: "rpm", value, stale: false }]).length;
      seen.push(monitor.level("rpm"));
    }
    expect(seen).toEqual(levels);
    expect(crossings).toBe(said);
  });

  it("keeps the pure rule and the monitor in step", () => {
    expect(nextLevel("high", 2850, rpm)).toBe("high");
    expect(nextLevel("clear", 2850, rpm)).toBe("clear");
    expect(nextLevel("low", 850, rpm)).toBe("low");
  });
});

describe("alarms and stale or missing readings", () => {
  const cases: [string, { value: number | null; stale: boolean }[], AlarmLevel[], number][] = [
    ["a stale reading beyond the bound raises nothing", [{ value: 3500, stale: true }], ["clear"], 0],
    [
      "a stale reading inside the band clears nothing",
      [
        { value: 3500, stale: false },
        { value: 1000, stale: true },
      ],
      ["high", "high"],
      1,
    ],
    [
      "fresh again beyond the bound is the same crossing",
      [
        { value: 3500, stale: false },
        { value: 3500, stale: true },
        { value: 3400, stale: false },
      ],
      ["high", "high", "high"],
      1,
    ],
    [
      "no reading changes nothing",
      [
        { value: 3500, stale: false },
        { value: null, stale: true },
      ],
      ["high", "high"],
      1,
    ],
  ];
  it.each(cases)("%s", (_name, inputs, levels, said) => {
    const monitor = new AlarmMonitor(new Map([["rpm", rpm]]));
    const seen: AlarmLevel[] = [];
    let crossings = 0;
    for (const input of inputs) {
      crossings += monitor.update([{ key: "rpm", ...input }]).length;
      seen.push(monitor.level("rpm"));
    }
    expect(seen).toEqual(levels);
    expect(crossings).toBe(said);
  });

  it("ignores widgets without a threshold and starts afresh after a reset", () => {
    const monitor = new AlarmMonitor(new Map([["rpm", rpm]]));
    expect(monitor.update([{ key: "speed", value: 1e6, stale: false }])).toEqual([]);
    expect(monitor.update([{ key: "rpm", value: 3500, stale: false }])).toEqual([
      { key: "rpm", level: "high", value: 3500 },
    ]);
    monitor.reset("rpm");
    expect(monitor.level("rpm")).toBe("clear");
    expect(monitor.update([{ key: "rpm", value: 3500, stale: false }])).toHaveLength(1);
  });
});

describe("an alarm with one bound", () => {
  // Battery voltage with a low bound only: a reading above anything never reads HIGH.
  const lowOnly = new Map<string, Threshold>([["voltage", { low: 11.5, high: null, band: 0.5 }]]);

  it.each([
    [
      [12.5, 50, 1e6],
      ["clear", "clear", "clear"],
    ],
    [
      [11, 1e6, 11.9, 12.1],
      ["low", "clear", "clear", "clear"],
    ],
    [
      [11, 11.8, 12.1],
      ["low", "low", "clear"],
    ],
  ])("a low-only alarm over %j reads %j", (values, levels) => {
    const monitor = new AlarmMonitor(lowOnly);
    const seen = values.map((value) => {
      monitor.update([{ key: "voltage", value, stale: false }]);
      return monitor.level("voltage");
    });
    expect(seen).toEqual(levels);
  });
});
