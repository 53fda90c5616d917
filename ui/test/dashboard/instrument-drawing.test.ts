// @vitest-environment happy-dom
// What a gauge draws with and without a reading.
import { describe, expect, it } from "vitest";
import { NeedleDial, type NeedleDialModel } from "../../dashboard/instruments/needle-dial";
import { RaceGauge } from "../../dashboard/instruments/race-gauge";
import { CATALOGUE_UNITS } from "../../kit/units";

const coolant = (value: number | null): NeedleDialModel => ({
  key: "coolant",
  label: "Coolant temperature",
  low: -40,
  high: 215,
  specUnit: "°C",
  tickLabels: ["-40", "87.5", "215"],
  // On a Fahrenheit scale the old resting place, 32 °F, sat well inside the arc.
  units: { ...CATALOGUE_UNITS, temperatureUnit: "°F" },
  value,
  stale: false,
});

const drawn = (element: HTMLElement, needle: string, fill: string) => ({
  needle: element.querySelector(needle)?.getAttribute("visibility"),
  fill: element.querySelector(fill)?.getAttribute("stroke-dasharray"),
});

describe("a gauge without a reading", () => {
  it.each([
    [null, { needle: "hidden", fill: "0 100" }],
    [194, { needle: "visible", fill: "50.98 100" }],
  ])("needle dial with %s °F", (value, shown) => {
    const dial = new NeedleDial("coolant");
    dial.update(coolant(value));
    expect(drawn(dial.element, ".nd-needle", ".nd-fill")).toEqual(shown);
  });

  it.each([
    [null, { needle: "hidden", fill: "0 100" }, 0],
    [4000, { needle: "visible", fill: "50 100" }, 8],
  ])("engine speed gauge with %s rpm", (value, shown, lit) => {
    const gauge = new RaceGauge("rpm", false);
    gauge.update({
      label: "Engine speed",
      max: 8000,
      unitLabel: "rpm",
      colour: "red",
      value,
      stale: false,
      paused: false,
      replay: false,
    });
    expect(drawn(gauge.element, ".rg-needle", ".rg-fill")).toEqual(shown);
    expect(gauge.element.querySelectorAll(".lit")).toHaveLength(lit);
  });
});
