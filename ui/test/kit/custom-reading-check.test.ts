import { describe, expect, it } from "vitest";
import { isCustomReadingList } from "../../kit/custom-reading-check";
import { isValidProfile } from "../../vehicle/profile";
import { profile } from "../vehicle/fixtures";
import { customReading } from "../support/custom-reading";

const GEARBOX = customReading();

describe("a stored or shared list of custom readings", () => {
  it("takes readings the form would have saved", () => {
    expect(isCustomReadingList([GEARBOX, { ...GEARBOX, id: "b", request: "2101", formula: "(A*256+B)/100" }])).toBe(
      true,
    );
    expect(isValidProfile(profile({ customReadings: [GEARBOX] }))).toBe(true);
  });

  it.each([
    ["a formula that is code", { formula: "constructor.constructor('x')()" }],
    ["a formula naming __proto__", { formula: "__proto__" }],
    ["a formula dividing by zero", { formula: "A/0" }],
    ["a broadcast header", { header: 0x7df }],
    ["a request of another service", { request: "0400" }],
    ["a request in lower case", { request: "22115a" }],
    ["min above max", { min: 200 }],
    ["an id with a path in it", { id: "../x" }],
    ["a name of nothing", { name: "" }],
    ["a period below 0.2 s", { periodMs: 100 }],
    ["a number as text", { max: "150" }],
    ["eight decimals", { decimals: 8 }],
  ])("refuses %s", (_, change) => {
    expect(isCustomReadingList([{ ...GEARBOX, ...change }])).toBe(false);
    expect(isValidProfile(profile({ customReadings: [{ ...GEARBOX, ...change }] as never }))).toBe(false);
  });

  it("refuses two readings of one id, more than sixteen, and what is no list", () => {
    expect(isCustomReadingList([GEARBOX, GEARBOX])).toBe(false);
    expect(isCustomReadingList(Array.from({ length: 17 }, (_, i) => ({ ...GEARBOX, id: `r${i}` })))).toBe(false);
    expect(isCustomReadingList({ 0: GEARBOX, length: 1 })).toBe(false);
    expect(isCustomReadingList([null])).toBe(false);
  });
});
