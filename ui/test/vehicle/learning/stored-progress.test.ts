import { describe, expect, it } from "vitest";
import { parseProgress, progressText } from "../../../vehicle/learning/stored-progress";
import type { LearningRow } from "../../../vehicle/learning/learning-row";

const row = (overrides: Record<string, unknown> = {}): Record<string, unknown> => ({
  ecu: 0x7e8,
  pid: 12,
  supported: true,
  responding: true,
  decoded: true,
  name: "Engine speed",
  key: "rpm",
  unit: "rpm",
  samples: 4,
  min: 780,
  max: 2100,
  verifiedAt: 1_700_000_000_000,
  ...overrides,
});

const stored = (overrides: Record<string, unknown> = {}) => ({ schema: 1, stage: 2, rows: [row()], ...overrides });

describe("stored progress", () => {
  const refused: [string, unknown][] = [
    ["2049 rows", stored({ rows: Array.from({ length: 2049 }, (_, i) => row({ pid: (i % 31) + 1 })) })],
    ["a row for PID 0x40", stored({ rows: [row({ pid: 0x40 })] })],
    ["stage 4", stored({ stage: 4 })],
    ["stage 1.5", stored({ stage: 1.5 })],
    ["stage -1", stored({ stage: -1 })],
    ["one good row and one corrupt", stored({ rows: [row(), row({ pid: 13, samples: "4" })] })],
    ["schema 2", stored({ schema: 2 })],
    ["rows not a list", stored({ rows: {} })],
    ["an array", [stored()]],
    ["null", null],
    ["ECU 0x7F0", stored({ rows: [row({ ecu: 0x7f0 })] })],
    ["PID 0", stored({ rows: [row({ pid: 0 })] })],
    ["PID 256", stored({ rows: [row({ pid: 256 })] })],
    ["a name that is not text", stored({ rows: [row({ name: 5 })] })],
    ["a missing unit", stored({ rows: [row({ unit: undefined })] })],
    ["decoded as a number", stored({ rows: [row({ decoded: 1 })] })],
    ["negative samples", stored({ rows: [row({ samples: -1 })] })],
    ["samples as text", stored({ rows: [row({ samples: "4" })] })],
    ["min null", stored({ rows: [row({ min: null })] })],
    ["verifiedAt as text", stored({ rows: [row({ verifiedAt: "yesterday" })] })],
  ];
  it.each(refused)("refuses %s", (_, value) => {
    expect(parseProgress(value)).toBeNull();
  });

  it("accepts 2048 rows, fractional samples, absent optional fields and any key", () => {
    const many = Array.from({ length: 2048 }, () => row());
    expect(parseProgress(stored({ rows: many }))?.rows).toHaveLength(2048);
    const bare = row({ samples: 0.5, key: { any: "thing" }, min: undefined, max: undefined, verifiedAt: undefined });
    expect(parseProgress(stored({ stage: 0, rows: [bare] }))).toEqual({
      stage: 0,
      rows: [
        {
          ecu: 0x7e8,
          pid: 12,
          supported: true,
          responding: true,
          decoded: true,
          name: "Engine speed",
          unit: "rpm",
          samples: 0.5,
        },
      ],
    });
  });

  it("writes schema 1 and leaves out optional fields that are not set", () => {
    const rows: LearningRow[] = [
      { ecu: 0x7e8, pid: 5, supported: true, responding: false, decoded: false, name: "PID 05", unit: "", samples: 0 },
    ];
    const text = progressText({ stage: 3, rows });
    expect(JSON.parse(text)).toEqual({ schema: 1, stage: 3, rows });
    expect(text).not.toContain("key");
    expect(parseProgress(JSON.parse(progressText({ stage: 1, rows: [row() as unknown as LearningRow] })))).toEqual({
      stage: 1,
      rows: [row()],
    });
  });
});
