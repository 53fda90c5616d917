// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLEAR_WAITS } from "../../diagnostics/index";
import { NOT_READ_OFF_CAN } from "../../diagnostics/monitor-tests-panel";
import { button, deviceLine, type Harness, text } from "../shell/harness";
import { confirmClear, openDiagnostics, SETTLE } from "./diagnostics-harness";

let h: Harness;

const line = (fields: Record<string, unknown>) => h.shell.takeLinkLine(deviceLine(fields));
const sent = () => h.host.commands("send_command").map((args) => args.command);
const end = (request: string) => line({ type: "diag_end", request, dropped: 0 });
const CATALYST = { tid: 0x80, unit_id: 0x20, value: 0.781, min: 0, max: 0.586, unit: "", passed: false };
const SENSOR = { tid: 0x01, unit_id: 0x0b, value: 0.45, min: 0.4, max: 0.5, unit: "V", passed: true };

function elmHello(protocol = "ISO 15765-4 CAN 11/500"): void {
  line({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol });
  h.shell.renderAll();
}

function readVehicle(stored: string[] = ["P0420"], extra: () => void = () => {}): void {
  button("diag-read").click();
  line({ type: "codes", ecu: 0x7e8, service: 3, codes: stored });
  extra();
  end("read");
  h.shell.renderAll();
}

// Clears and answers the read that follows with these stored codes.
async function clearLeaving(stored: string[]): Promise<void> {
  await confirmClear(h);
  await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR", "DIAG READ"]), SETTLE);
  line({ type: "codes", ecu: 0x7e8, service: 3, codes: stored });
  end("read");
  h.shell.renderAll();
}

beforeEach(() => {
  h = openDiagnostics();
});
// No frame left to draw once the file's page is gone.
afterEach(() => h.shell.stopRenderTimer());

describe("a clear told from the read that follows it", () => {
  it.each([
    [[], /^Codes cleared at \d\d:\d\d:\d\d\.$/],
    [["P0420"], /^The vehicle still reports 1 stored code\.$/],
    [["P0420", "P0171"], /^The vehicle still reports 2 stored codes\.$/],
  ])("left with %j stored says so", async (left, expected) => {
    elmHello();
    readVehicle(["P0420", "P0171"]);
    await clearLeaving(left);
    expect(text("diag-status")).toMatch(expected);
  });

  it("before any read keeps the button waiting and says why", () => {
    elmHello();
    expect(button("diag-clear").disabled).toBe(true);
    expect(text("diag-status")).toContain(CLEAR_WAITS);
    expect(button("diag-clear").title).toBe(CLEAR_WAITS);
    readVehicle();
    expect(button("diag-clear").disabled).toBe(false);
    expect(text("diag-status")).not.toContain(CLEAR_WAITS);
  });

  it("offers to save the report first, and clears only once it is saved", async () => {
    elmHello();
    readVehicle();
    button("diag-clear").click();
    expect(text("diag-confirm-text")).toContain("save the report first");
    h.host.failures.set("save_diagnostic_report", "The documents folder cannot be written");
    button("diag-confirm-save").click();
    await vi.waitFor(() => expect(text("notice")).toBe("The documents folder cannot be written"), SETTLE);
    expect(sent()).toEqual(["DIAG READ"]);
    h.host.failures.delete("save_diagnostic_report");
    h.host.replies.set("save_diagnostic_report", { json: "/docs/r.json", html: "/docs/r.html" });
    button("diag-clear").click();
    button("diag-confirm-save").click();
    await vi.waitFor(() => expect(sent()).toEqual(["DIAG READ", "DIAG CLEAR"]), SETTLE);
    expect(h.host.commands("save_diagnostic_report")).toHaveLength(2);
  });
});

describe("on-board test results and vehicle information", () => {
  it("shows each monitor's tests with value, limits and the failed one marked", () => {
    elmHello();
    readVehicle(["P0420"], () => {
      line({ type: "monitor_tests", ecu: 0x7e8, mid: 0x21, tests: [CATALYST] });
      line({ type: "monitor_tests", ecu: 0x7e8, mid: 0x01, tests: [SENSOR] });
      line({ type: "vehicle_info", ecu: 0x7e8, calibration_numbers: ["A1B2C3D4"], ecu_name: "ECM-EngineControl" });
    });
    expect(text("diag-body")).toContain("On-board test results · 1 failed");
    const tables = [...document.querySelectorAll(".diag-tests table")].map((table) => [
      table.querySelector("caption")!.textContent,
      [...table.querySelectorAll("tbody td")].map((td) => td.textContent),
    ]);
    expect(tables).toEqual([
      ["Oxygen sensor, bank 1 sensor 1", ["Rich to lean sensor threshold voltage", "0.45 V", "0.4 – 0.5", "Passed"]],
      ["Catalyst, bank 1", ["Manufacturer test 80", "0.781", "0 – 0.586", "Failed"]],
    ]);
    expect(document.querySelectorAll(".diag-test-failed")).toHaveLength(1);
    expect(document.querySelector(".diag-ecu .diag-card-title")!.textContent).toBe("ECU 7E8 · ECM-EngineControl");
    expect(text("diag-body")).toContain("CVN A1B2C3D4");
    expect(text("diag-body")).not.toContain(NOT_READ_OFF_CAN);
    expect(document.querySelector(".diag-tests-off")).toBeNull();
  });

  it.each([
    [
      "an older bus",
      "ISO 9141-2",
      "On-board test results (Mode 06) are read over CAN only; this vehicle's bus is older.",
    ],
    [
      "a CAN car that answers none",
      "ISO 15765-4 CAN 11/500",
      "The vehicle reported no on-board test results (Mode 06).",
    ],
  ])("over %s says why no test results show", (_, protocol, note) => {
    elmHello(protocol);
    readVehicle();
    expect(document.querySelector(".diag-tests")).toBeNull();
    expect([...document.querySelectorAll(".diag-tests-off")].map((p) => p.textContent)).toEqual([note]);
  });
});
