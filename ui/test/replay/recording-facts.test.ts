import { describe, expect, it } from "vitest";
import { formatClock, formatSize, isRecordingEntry } from "../../replay/recording-facts";
import { skippedText } from "../../replay/replay-bar";

const entry = {
  name: "zelk-obd-1.ndjson",
  size_bytes: 10,
  started_ms: 1,
  duration_ms: 0,
  device_uuid: "lmq-0123456789ab",
  samples: 1,
};

describe("what the recordings list shows", () => {
  it.each([
    [0, "0 B"],
    [999, "999 B"],
    [1000, "1.0 kB"],
    [11_580, "12 kB"],
    [9_999_999, "10 MB"],
    [999_700, "1.0 MB"],
    [104_857_600, "105 MB"],
    [3_200_000_000, "3.2 GB"],
  ])("%i bytes read %s", (bytes, shown) => {
    expect(formatSize(bytes)).toBe(shown);
  });

  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [9000, "0:09"],
    [61_500, "1:01"],
    [3_600_000, "1:00:00"],
    [-5, "0:00"],
  ])("%i ms read %s", (ms, shown) => {
    expect(formatClock(ms)).toBe(shown);
  });

  it.each([
    [0, ""],
    [1, "1 unreadable line skipped"],
    [1234, "1,234 unreadable lines skipped"],
  ])("%i skipped lines read %j", (count, shown) => {
    expect(skippedText(count)).toBe(shown);
  });

  it.each([
    ["a full entry", entry, true],
    [
      "unknown times and device",
      { ...entry, started_ms: null, duration_ms: null, device_uuid: null, samples: null },
      true,
    ],
    ["times before 1970 that run backwards", { ...entry, started_ms: -3_600_000, duration_ms: -3_597_000 }, true],
    ["a time that is not whole", { ...entry, started_ms: 1.5 }, false],
    ["a size that is not a count", { ...entry, size_bytes: -1 }, false],
    ["a name that is not text", { ...entry, name: 5 }, false],
    ["a missing duration", { ...entry, duration_ms: undefined }, false],
    ["not an object", "zelk-obd-1.ndjson", false],
  ])("takes %s: %s", (_, value, taken) => {
    expect(isRecordingEntry(value)).toBe(taken);
  });
});
