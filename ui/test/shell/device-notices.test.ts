import { describe, expect, it } from "vitest";
import { parseDeviceMessage } from "../../protocol/parse";
import { deviceNotice } from "../../shell/device-notices";
import { statusFields } from "../support/status-fields";

// The texts as the user reads them, written out rather than taken from the code under test.
const PAUSING_NOTICE = "Pausing acquisition…";
const PAUSED_NOTICE = "Acquisition paused. Readings are held below.";
const SCAN_STARTED_NOTICE = "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs.";
const SCAN_EXPIRED_NOTICE = "60-second scan complete. Readings are held below. Start a new scan to refresh them.";

function notice(fields: Record<string, unknown>, current: string) {
  const message = parseDeviceMessage(JSON.stringify({ v: 1, ...fields }), 0);
  if (!message) throw new Error("invalid test message");
  return deviceNotice(message, current);
}

describe("deviceNotice", () => {
  it.each([
    [{ type: "session", state: "started" }, "", { text: SCAN_STARTED_NOTICE, error: false }],
    [{ type: "session", state: "expired" }, "", { text: SCAN_EXPIRED_NOTICE, error: false }],
    [{ type: "error", message: "CAN bus <b>off</b>" }, "", { text: "CAN bus <b>off</b>", error: true }],
    [{ type: "negative", ecu: 2024, service: 1, code: 18 }, "before", null],
    [{ type: "hello", device: "D", firmware: "F" }, "before", null],
  ])("after %j", (message, current, expected) => {
    expect(notice(message, current)).toEqual(expected);
  });

  it.each([
    [PAUSING_NOTICE, true, PAUSED_NOTICE],
    [PAUSING_NOTICE, false, null],
    ["Pausing acquisition...", true, null],
    ["Starting scan…", true, null],
  ])("a status on %j (paused %s) says %j", (current, paused, expected) => {
    expect(notice(statusFields({ paused }), current)?.text ?? null).toBe(expected);
  });
});
