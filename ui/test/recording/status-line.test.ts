import { describe, expect, it } from "vitest";
import { recordingStatusText } from "../../recording/status-line";

const PATH = "/home/u/Documents/ZelkOBD Recordings/zelk-obd-1765790000123456789.ndjson";
const base = { recording: false, path: "", samples: 0, priorityHz: undefined, rpmRate: 0, speedRate: 0 };

describe("recordingStatusText", () => {
  it.each([
    [
      "before any recording, with no target known",
      {},
      "Target — Hz · Received: RPM 0 Hz / Speed 0 Hz · Local recording, no desktop cloud upload",
    ],
    [
      "before any recording, with the hello's target and live rates",
      { priorityHz: 12.5, rpmRate: 10, speedRate: 9 },
      "Target 12.5 Hz · Received: RPM 10 Hz / Speed 9 Hz · Local recording, no desktop cloud upload",
    ],
    [
      "while recording",
      { recording: true, path: PATH, samples: 7, priorityHz: 20, rpmRate: 10 },
      `Recording 7 payloads to ${PATH} · No GPS on this interface`,
    ],
    [
      "with one payload so far",
      { recording: true, path: PATH, samples: 1 },
      `Recording 1 payload to ${PATH} · No GPS on this interface`,
    ],
    [
      "after a recording",
      { path: PATH, samples: 1234, priorityHz: 20, rpmRate: 3, speedRate: 4 },
      `Saved 1234 payloads: ${PATH} · Target 20 Hz · Received: RPM 3 Hz / Speed 4 Hz · Local recording, no desktop cloud upload`,
    ],
  ])("%s", (_, fields, expected) => {
    expect(recordingStatusText({ ...base, ...fields })).toBe(expected);
  });
});
