import { describe, expect, it } from "vitest";
import { evaluateFormula, type FormulaFault, parseFormula } from "../../protocol/formula";

function run(text: string, bytes: readonly number[]): number | FormulaFault["kind"] {
  const parsed = parseFormula(text);
  if (!parsed.ok) return parsed.fault.kind;
  const result = evaluateFormula(parsed.formula, bytes);
  return result.ok ? result.value : result.fault.kind;
}

describe("formula", () => {
  it.each([
    ["A-40", [0x5a], 50],
    ["(A*256+B)/100", [0x12, 0x34], 46.6],
    ["(A*256+B)/4", [0x1a, 0xf8], 1726],
    ["A*100/255", [0xff], 100],
    ["signed(A)", [0xfe], -2],
    ["signed(A)*0.5", [0x10], 8],
    ["signed(A,B)/10", [0xff, 0x9c], -10],
    ["{A:3}", [0b1000], 1],
    ["{B:0}+{B:7}*2", [0, 0x81], 3],
    ["(A&0x0F)<<4 | B>>4", [0x1f, 0xa0], 0xfa],
    ["-A + +B", [3, 5], 2],
    ["max(A,B) - min(A,B)", [9, 4], 5],
    ["abs(signed(A))", [0x80], 128],
    ["C", [1, 2, 3], 3],
    ["A % 7", [20], 6],
    ["  A  -  40  ", [40], 0],
  ])("%s over %j is %d", (text, bytes, value) => {
    expect(run(text, bytes)).toBeCloseTo(value as number, 9);
  });

  it.each([
    ["", [], "empty"],
    ["A+", [1], "unexpected"],
    ["(A", [1], "unexpected"],
    ["A)", [1], "unexpected"],
    ["X1", [1], "unknown-name"],
    ["a-40", [1], "unknown-name"],
    ["__proto__", [1], "unknown-name"],
    ["constructor(A)", [1], "unknown-name"],
    ["toString(A)", [1], "unknown-name"],
    ["eval(A)", [1], "unknown-name"],
    ["A.constructor", [1], "unexpected"],
    ["A[0]", [1], "unexpected"],
    ["'x'", [1], "unexpected"],
    ["min(A)", [1], "arguments"],
    ["{A:8}", [1], "bad-bit"],
    ["{A}", [1], "bad-bit"],
    ["A/0", [1], "division-by-zero"],
    ["A/(2-2)", [1], "division-by-zero"],
    ["A/(B-1)", [1, 1], "division-by-zero"],
    ["D", [1, 2, 3], "missing-byte"],
    ["{D:1}", [1, 2, 3], "missing-byte"],
    ["99999999999", [1], "bad-number"],
    [`${"9".repeat(400)}`, [1], "too-long"],
    [`A${"*1000000000".repeat(20)}`, [255], "too-long"],
    [`A${"*1000000000".repeat(10)}`, [255], "out-of-range"],
    ["(A*256+B)/(C-C+0.000000001)*1000000000", [255, 255, 1], "out-of-range"],
    [`${"(".repeat(17)}A${")".repeat(17)}`, [1], "too-deep"],
    [`${"-".repeat(40)}A`, [1], "too-deep"],
  ])("%s over %j is refused as %s", (text, bytes, kind) => {
    expect(run(text, bytes)).toBe(kind);
  });

  it("reads how many bytes a formula needs and names the missing one", () => {
    const parsed = parseFormula("(A*256+B)/4 + {D:0}");
    expect(parsed.ok && parsed.formula.bytesRead).toBe(4);
    if (!parsed.ok) return;
    expect(evaluateFormula(parsed.formula, [1, 2, 3])).toEqual({
      ok: false,
      fault: { kind: "missing-byte", variable: "D", bytes: 3 },
    });
  });

  it("takes a deep but bounded nesting and a long flat sum without overflowing the stack", () => {
    expect(run(`${"(".repeat(16)}A${")".repeat(16)}`, [7])).toBe(7);
    expect(run(Array.from({ length: 66 }, () => "A").join("+"), [1])).toBe(66);
  });
});
