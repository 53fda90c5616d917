import { CATALOGUE_UNITS } from "../../kit/units";
import { describe, expect, it } from "vitest";
import { GAUGE_CAPTIONS, readingState } from "../../dashboard/instruments/caption";
import { dialScale, type NeedleDialModel } from "../../dashboard/instruments/needle-dial";
import {
  gaugeLabels,
  gaugePercent,
  labelPosition,
  litSegments,
  needleAngle,
} from "../../dashboard/instruments/race-gauge";

describe("race gauge", () => {
  const positions: [number | null, number, number, number][] = [
    [null, 0, 150, 0],
    [0, 0, 150, 0],
    [4000, 50, 270, 8],
    [7600, 95, 378, 16],
    [9000, 100, 390, 16],
  ];
  it.each(positions)("engine speed %s of 8000", (value, percent, angle, lit) => {
    const p = gaugePercent(value, 8000);
    expect(p).toBeCloseTo(percent);
    expect(needleAngle(p)).toBeCloseTo(angle);
    expect(litSegments(value !== null, p)).toBe(lit);
  });

  it("lights the first segment as soon as the needle leaves zero", () => {
    expect(litSegments(true, 0.01)).toBe(1);
    expect(litSegments(true, 93.75)).toBe(15);
    expect(litSegments(true, 93.76)).toBe(16);
  });

  const labelCases: [string, "rpm" | "speed", number, string[]][] = [
    ["rpm of 8000", "rpm", 8000, ["0", "1k", "2k", "3k", "4k", "5k", "6k", "7k", "8k"]],
    ["rpm of 6000", "rpm", 6000, ["0", "0.75k", "1.5k", "2.25k", "3k", "3.75k", "4.5k", "5.25k", "6k"]],
    ["speed of 240 km/h", "speed", 240, ["0", "30", "60", "90", "120", "150", "180", "210", "240"]],
    [
      "speed of 240 km/h in mph",
      "speed",
      240 / 1.609344,
      ["0", "18.64", "37.3", "55.9", "74.6", "93.2", "111.8", "130.5", "149.1"],
    ],
  ];
  it.each(labelCases)("labels for %s", (_name, key, max, labels) => {
    expect(gaugeLabels(key, max)).toEqual(labels);
  });

  it("places the first label lower left and the middle one at the top", () => {
    const first = labelPosition(0);
    const middle = labelPosition(4);
    expect([first.x, first.y]).toEqual([expect.closeTo(58.99, 2), expect.closeTo(175, 2)]);
    expect([middle.x, middle.y]).toEqual([expect.closeTo(130, 2), expect.closeTo(52, 2)]);
  });

  const captions: [boolean, boolean, boolean, string][] = [
    [false, true, true, "AWAITING DATA"],
    [true, true, true, "STALE READING"],
    [true, false, true, "LAST READING"],
    [true, false, false, "LIVE READING"],
  ];
  it.each(captions)("caption with reading %s, stale %s, paused %s", (has, stale, paused, text) => {
    expect(GAUGE_CAPTIONS[readingState(has, stale, paused)]).toBe(text);
  });
});

const FAHRENHEIT = { ...CATALOGUE_UNITS, temperatureUnit: "°F" as const };

describe("needle dial", () => {
  const dial = (fields: Partial<NeedleDialModel>): NeedleDialModel => ({
    key: "map",
    label: "Manifold pressure",
    low: 0,
    high: 255,
    specUnit: "kPa",
    tickLabels: ["0", "127.5", "255"],
    units: CATALOGUE_UNITS,
    value: null,
    stale: false,
    ...fields,
  });
  const exhaust = {
    key: "exhaust_temp",
    low: -40,
    high: 1200,
    specUnit: "°C",
    tickLabels: ["-40", "580", "1200"],
  };

  const tickCases: [string, Partial<NeedleDialModel>, string[], string][] = [
    [
      "fuel",
      { key: "fuel", low: 0, high: 100, specUnit: "%", tickLabels: ["E", "¼", "½", "¾", "F"] },
      ["E", "¼", "½", "¾", "F"],
      "%",
    ],
    ["manifold pressure", {}, ["0", "127.5", "255"], "kPa"],
    [
      "rail pressure",
      { low: 0, high: 655350, tickLabels: ["0", "327675", "655350"] },
      ["0", "327675", "655350"],
      "kPa",
    ],
    ["exhaust temperature in °C", exhaust, ["-40", "580", "1,200"], "°C"],
    ["exhaust temperature in °F", { ...exhaust, units: FAHRENHEIT }, ["-40", "1,076", "2,192"], "°F"],
  ];
  it.each(tickCases)("tick labels for %s", (_name, fields, labels, unit) => {
    const scale = dialScale(dial(fields));
    expect(scale.tickLabels).toEqual(labels);
    expect(scale.unitLabel).toBe(unit);
  });

  const needleCases: [string, Partial<NeedleDialModel>, number, boolean][] = [
    [
      "coolant without a reading in °F rests at 32 °F",
      { key: "coolant", low: -40, high: 150, specUnit: "°C", units: FAHRENHEIT },
      72 / 342,
      false,
    ],
    [
      "coolant without a reading in °C rests at 0 °C",
      { key: "coolant", low: -40, high: 150, specUnit: "°C" },
      40 / 190,
      false,
    ],
    ["timing without a reading points straight up", { key: "timing", low: -64, high: 64, specUnit: "°" }, 0.5, false],
    ["fuel at 15 % is amber", { key: "fuel", low: 0, high: 100, value: 15 }, 0.15, true],
    ["fuel at 15.1 % is not", { key: "fuel", low: 0, high: 100, value: 15.1 }, 0.151, false],
    ["a value past the top is drawn at the end", { value: 300 }, 1, false],
  ];
  it.each(needleCases)("%s", (_name, fields, fraction, amber) => {
    const scale = dialScale(dial(fields));
    expect(scale.fraction).toBeCloseTo(fraction);
    expect(scale.amber).toBe(amber);
  });
});
