import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { catalogueEntry, READING_CATALOGUE } from "../../kit/reading-catalogue";
import { readingWords } from "../../kit/reading-words";

// The decoder's names, declared once for both sides: [pid, key, name, unit].
const declared = (
  JSON.parse(readFileSync(new URL("../../../mode01-readings.json", import.meta.url), "utf8")) as {
    readings: [string, string, string, string][];
  }
).readings;

describe("the reading catalogue", () => {
  it("names every decoded reading as the decoder does", () => {
    for (const [pid, key, name, unit] of declared) {
      const entry = catalogueEntry(key);
      expect(entry, `PID ${pid}`).toBeDefined();
      expect([entry?.label, entry?.unit], key).toEqual([name, unit]);
    }
  });

  it("holds no reading the vehicle cannot send, other than those it computes", () => {
    const keys = new Set(declared.map(([, key]) => key));
    const undeclared = READING_CATALOGUE.filter((e) => !e.formula && !keys.has(e.key)).map((e) => e.key);
    expect(undeclared).toEqual([]);
  });
});

describe("readings in words", () => {
  it.each([
    ["fuel_system", 2, "Closed loop"],
    ["fuel_system", 1, "Open loop, engine not yet warm"],
    ["fuel_system", 64, "Code 64"],
    ["secondary_air", 4, "From outside or off"],
    ["o2_sensors", 0x13, "Bank 1 sensors 1, 2; bank 2 sensor 1"],
    ["o2_sensors_4", 0x41, "Bank 1 sensor 1; bank 4 sensor 1"],
    ["o2_sensors", 0, "None"],
    ["obd_standard", 6, "EOBD (Europe)"],
    ["fuel_type", 1, "Petrol"],
    ["fuel_type", 4, "Diesel"],
    ["aux_input", 1, "Power take-off active"],
    ["aux_io", 0b0101, "Power take-off, Manual transmission in neutral"],
  ])("%s %d reads %s", (key, value, words) => {
    expect(readingWords(key, value)).toBe(words);
  });

  it("leaves plain figures to the number", () => {
    expect(readingWords("rpm", 800)).toBeNull();
  });
});
