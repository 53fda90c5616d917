import { describe, expect, it } from "vitest";
import { maskCommand } from "../../protocol/commands";
import { clampFraction, formatHex, formatMeasure, formatNumber, formatRange } from "../../protocol/format";
import { counted } from "../../kit/count";

describe("formatNumber", () => {
  it.each([
    [1234.56, "1,234.6"],
    [12.3456, "12.35"],
    [3, "3"],
    [19.999, "20"],
    [-7.5, "-7.5"],
    [0, "0"],
    [-0, "0"],
    [-0.001, "0"],
    [0.005, "0.01"],
    [-0.005, "-0.01"],
    [1.005, "1.01"], // a half in its written form rounds away from zero
    [2.675, "2.68"],
    [1.125, "1.13"],
    [19.995, "20"],
    [19.994, "19.99"],
    [20, "20"],
    [20.05, "20.1"],
    [20.04, "20"],
    [-20.05, "-20.1"],
    [99.95, "100"],
    [999.95, "1,000"],
    [1.1, "1.1"],
    [1.10000001, "1.1"],
    [0.1 + 0.2, "0.3"],
    [12.5, "12.5"],
    [1234567.25, "1,234,567.3"],
    [-1234567, "-1,234,567"],
    [655350, "655,350"],
    [1e21, "1,000,000,000,000,000,000,000"],
    [1e-7, "0"],
    [16383.75, "16,383.8"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
  ])("%d → %s", (x, text) => {
    expect(formatNumber(x)).toBe(text);
  });
});

describe("a reading at its unit's precision", () => {
  it.each([
    [790.5, "rpm", "791"],
    [1726.25, "rpm", "1,726"],
    [62.14, "mph", "62"],
    [89.6, "°C", "90"],
    [-2.34, "%", "-2.3"],
    [45.25, "%", "45.3"],
    [14.126, "V", "14.13"],
    [3.256, "g/s", "3.26"],
    [12.345, "", "12.35"],
    [12.345, "lux", "12.35"],
    [Number.NaN, "rpm", "—"],
  ])("%d %s reads %s", (x, unit, shown) => {
    expect(formatMeasure(x, unit)).toBe(shown);
  });

  it.each([
    [790.2, 812.3, "rpm", "790–812 rpm"],
    [-2.3, -2.3, "%", "-2.3 %"],
    [-2.3, 4.1, "%", "-2.3 to 4.1 %"],
    [-10.04, -4.96, "%", "-10 to -5 %"],
    [80.2, 80.4, "°C", "80 °C"],
    [1, 2, "", "1–2"],
  ])("the range %d to %d %s reads %s", (min, max, unit, shown) => {
    expect(formatRange(min, max, unit)).toBe(shown);
  });

  it.each([
    [0, "0 payloads"],
    [1, "1 payload"],
    [2, "2 payloads"],
  ])("a count of %d agrees with its noun", (count, shown) => {
    expect(counted(count, "payload")).toBe(shown);
  });
});

describe("formatHex", () => {
  it.each([
    [2024, 3, "7E8"],
    [12, 2, "0C"],
    [0, 2, "00"],
    [255, 2, "FF"],
    [2031, 3, "7EF"],
    [0x1ab, 2, "1AB"],
  ])("%i width %i → %s", (n, width, text) => {
    expect(formatHex(n, width)).toBe(text);
  });

  it("defaults to width 2", () => {
    expect(formatHex(5)).toBe("05");
  });
});

describe("clampFraction", () => {
  it.each([
    [50, 0, 100, 0.5],
    [-10, 0, 100, 0],
    [150, 0, 100, 1],
    [0, -40, 160, 0.2],
    [5, 5, 5, 0],
  ])("%d in %d..%d → %d", (x, lo, hi, fraction) => {
    expect(clampFraction(x, lo, hi)).toBeCloseTo(fraction, 12);
  });
});

describe("maskCommand", () => {
  it.each([
    [2024, 0, 1572864, "MASK 7E8 0 1572864"],
    [2031, 7, 4294967295, "MASK 7EF 7 4294967294"],
    [2025, 1, 0x80000001, "MASK 7E9 1 2147483648"],
  ])("ecu %i page %i mask %i", (ecu, page, mask, text) => {
    expect(maskCommand(ecu, page, mask)).toBe(text);
  });
});
