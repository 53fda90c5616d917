import { describe, expect, it } from "vitest";
import { widgetSpec } from "../../dashboard/widget-specs";
import { cardBadge, cardModel, metaLine } from "../../dashboard/card-model";
import { drivingMaxima } from "../../dashboard/driving-range";
import { defaultPreferences } from "../../dashboard/preferences";
import type { DisplayUnits } from "../../dashboard/widget-reading";
import { widgetReading } from "../../dashboard/widget-reading";
import { CATALOGUE_UNITS, fromShown, toShown, unitMapping } from "../../kit/units";
import { formatNumber } from "../../protocol/format";
import type { ValueMessage } from "../../protocol/messages";
import { NOW, finder, reading } from "./fixtures";

const metric: DisplayUnits = CATALOGUE_UNITS;
const imperial: DisplayUnits = { speedUnit: "mph", temperatureUnit: "°F", pressureUnit: "psi", economyUnit: "mpg US" };

describe("widgetReading", () => {
  const cases: [
    string,
    string,
    ValueMessage[],
    DisplayUnits,
    { value: number; unit: string; ecu?: number; received?: number } | null,
  ][] = [
    ["speed in mph", "speed", [reading("speed", 100, { unit: "km/h" })], imperial, { value: 62.1371, unit: "mph" }],
    ["speed in km/h", "speed", [reading("speed", 100, { unit: "km/h" })], metric, { value: 100, unit: "km/h" }],
    ["coolant in °F", "coolant", [reading("coolant", 90, { unit: "°C" })], imperial, { value: 194, unit: "°F" }],
    [
      "a unit without a choice untouched",
      "throttle",
      [reading("throttle", 90, { unit: "%" })],
      imperial,
      { value: 90, unit: "%" },
    ],
    ["pressure in psi", "map", [reading("map", 90, { unit: "kPa" })], imperial, { value: 13.0534, unit: "psi" }],
    ["pressure in kPa", "map", [reading("map", 90, { unit: "kPa" })], metric, { value: 90, unit: "kPa" }],
    [
      "trip distance in miles",
      "trip_distance",
      [reading("trip_distance", 16.09344, { unit: "km" })],
      imperial,
      { value: 10, unit: "mi" },
    ],
    [
      "economy in mpg US",
      "economy",
      [reading("economy", 5, { unit: "L/100 km" })],
      imperial,
      { value: 47.0429, unit: "mpg US" },
    ],
    [
      "economy at a standstill shows the fuel flow",
      "economy",
      [reading("fuel_flow", 0.9, { unit: "L/h", derived: true })],
      metric,
      { value: 0.9, unit: "L/h" },
    ],
    [
      "pedal falls back to pedal_e",
      "relative_pedal",
      [reading("pedal_f", 7), reading("pedal_e", 33)],
      metric,
      { value: 33, unit: "" },
    ],
    [
      "pedal prefers pedal_d",
      "relative_pedal",
      [reading("pedal_e", 33), reading("pedal_d", 21)],
      metric,
      { value: 21, unit: "" },
    ],
    [
      "pedal's own reading wins",
      "relative_pedal",
      [reading("pedal_d", 21), reading("relative_pedal", 12)],
      metric,
      { value: 12, unit: "" },
    ],
    ["no reading", "oil", [reading("coolant", 50)], metric, null],
  ];

  it.each(cases)("%s", (_name, key, readings, units, expected) => {
    const result = widgetReading(key, finder(readings), units);
    if (expected === null) {
      expect(result).toBeNull();
      return;
    }
    expect(result).not.toBeNull();
    expect(result!.value).toBeCloseTo(expected.value, 3);
    expect(result!.unit).toBe(expected.unit);
    if (expected.ecu !== undefined) expect(result!.ecu).toBe(expected.ecu);
    if (expected.received !== undefined) expect(result!.received).toBe(expected.received);
  });

  it("leaves the store's message unchanged", () => {
    const stored = reading("coolant", 90, { unit: "°C" });
    widgetReading("coolant", finder([stored]), imperial);
    expect([stored.value, stored.unit]).toEqual([90, "°C"]);
  });
});

describe("card badge and meta line", () => {
  const badges: [string, boolean, boolean, boolean, string, string][] = [
    ["no reading", false, false, false, "NO DATA", "muted"],
    ["no reading while paused", false, true, true, "NO DATA", "muted"],
    ["stale and paused", true, true, true, "STALE", "muted"],
    ["fresh and paused", true, false, true, "HELD", "accent"],
    ["fresh", true, false, false, "LIVE", "accent"],
  ];
  it.each(badges)("%s", (_name, has, stale, paused, text, tone) => {
    expect(cardBadge(has ? reading("rpm", 1) : null, stale, paused)).toEqual({ text, tone });
  });

  const age = (t: number) => Math.floor((NOW - t) / 1000);
  const metas: [string, string, ValueMessage | null, string][] = [
    ["with a reading", "rpm", reading("rpm", 800, { received: NOW - 3200 }), "ECU 7E8 · 3s ago"],
    ["calculated boost", "boost", reading("boost", 50, { ecu: 0x7e9, derived: true }), "ECU 7E9 · 0s ago · Calculated"],
    ["a device's boost", "boost", reading("boost", 50, { ecu: 0x7e9 }), "ECU 7E9 · 0s ago"],
    ["without a reading, the note", "gear", null, "Requires gear PID decoding / vehicle support"],
    ["without a reading or note", "rpm", null, "Waiting for vehicle data"],
  ];
  it.each(metas)("meta %s", (_name, key, r, expected) => {
    expect(metaLine(widgetSpec(key)!, r, age)).toBe(expected);
  });
});

describe("card model", () => {
  const live = (readings: ValueMessage[], stale = false, source = { paused: false, replay: false }) => ({
    find: finder(readings),
    isStale: () => stale,
    ...source,
    ageSeconds: () => 0,
  });

  it.each([
    ["the link", { paused: false, replay: false }, "LIVE"],
    ["a recording that plays", { paused: false, replay: true }, "REPLAY"],
    ["a recording held or a paused scan", { paused: true, replay: false }, "HELD"],
  ])("badges a reading from %s", (_, source, badge) => {
    const model = cardModel(
      widgetSpec("rpm")!,
      defaultPreferences(),
      drivingMaxima(null),
      live([reading("rpm", 800)], false, source),
    );
    expect(model.badge.text).toBe(badge);
  });

  it("shows speed in mph on a converted scale", () => {
    const prefs = { ...defaultPreferences(), speedUnit: "mph" as const };
    const model = cardModel(
      widgetSpec("speed")!,
      prefs,
      drivingMaxima(null),
      live([reading("speed", 100, { unit: "km/h" })]),
    );
    expect(formatNumber(model.range.high)).toBe("149.1");
    expect(formatNumber(model.reading!.value)).toBe("62.1");
    expect(model.unitLabel).toBe("mph");
  });

  it("converts a temperature bar scale to °F", () => {
    const prefs = { ...defaultPreferences(), temperatureUnit: "°F" as const };
    const model = cardModel(
      widgetSpec("coolant")!,
      prefs,
      drivingMaxima(null),
      live([reading("coolant", 90, { unit: "°C" })]),
    );
    expect(model.displayRange).toEqual({ low: -40, high: 302 });
    expect(model.reading!.value).toBe(194);
    expect(model.unitLabel).toBe("°F");
    expect(model.fraction).toBeCloseTo(234 / 342);
  });

  it("takes the driving ceilings from the profile when it has them", () => {
    const maxima = drivingMaxima({ rpmMax: 6000 });
    expect(maxima).toEqual({ rpmMax: 6000, speedMaxKmh: 240 });
    const model = cardModel(widgetSpec("rpm")!, defaultPreferences(), maxima, live([]));
    expect(model.range.high).toBe(6000);
  });

  it("clamps the fill but keeps the number", () => {
    const model = cardModel(
      widgetSpec("throttle")!,
      defaultPreferences(),
      drivingMaxima(null),
      live([reading("throttle", 130)]),
    );
    expect([model.fraction, model.reading!.value]).toEqual([1, 130]);
  });

  it("marks a stale reading", () => {
    const model = cardModel(
      widgetSpec("oil")!,
      defaultPreferences(),
      drivingMaxima(null),
      live([reading("oil", 80, { unit: "°C" })], true),
    );
    expect([model.stale, model.badge.text]).toEqual([true, "STALE"]);
  });
});

describe("unit conversions", () => {
  const units = (fields: Partial<DisplayUnits>): DisplayUnits => ({ ...CATALOGUE_UNITS, ...fields });
  const cases: [string, number, DisplayUnits, string, number][] = [
    ["km/h", 100, units({ speedUnit: "mph" }), "mph", 62.1371],
    ["km", 100, units({ speedUnit: "mph" }), "mi", 62.1371],
    ["°C", 100, units({ temperatureUnit: "°F" }), "°F", 212],
    ["°C", -40, units({ temperatureUnit: "°F" }), "°F", -40],
    ["kPa", 100, units({ pressureUnit: "bar" }), "bar", 1],
    ["kPa", 100, units({ pressureUnit: "psi" }), "psi", 14.5038],
    ["kPa", 100, CATALOGUE_UNITS, "kPa", 100],
    ["L/100 km", 5, units({ economyUnit: "km/L" }), "km/L", 20],
    ["L/100 km", 5, units({ economyUnit: "mpg US" }), "mpg US", 47.0429],
    ["L/100 km", 5, units({ economyUnit: "mpg UK" }), "mpg UK", 56.4962],
    ["L/100 km", 0, units({ economyUnit: "mpg UK" }), "mpg UK", Number.NaN],
    ["L/h", 3, units({ economyUnit: "mpg UK", pressureUnit: "psi" }), "L/h", 3],
    ["km", 100, CATALOGUE_UNITS, "km", 100],
    // A device's unit is any text, the names of an object's own methods among them.
    ["constructor", 3, units({ speedUnit: "mph", temperatureUnit: "°F" }), "constructor", 3],
  ];
  it.each(cases)("%s %s to %s", (from, x, chosen, unit, shown) => {
    const mapping = unitMapping(from, chosen);
    expect(mapping.unit).toBe(unit);
    if (Number.isNaN(shown)) expect(toShown(mapping, x)).toBeNaN();
    else {
      expect(toShown(mapping, x)).toBeCloseTo(shown, 3);
      expect(fromShown(mapping, toShown(mapping, x))).toBeCloseTo(x, 9);
    }
  });
});
