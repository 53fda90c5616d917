// @vitest-environment happy-dom
// What the Diagnostics view tells of a read: each code's meaning, the inspection verdict with the
// monitors not ready, and the counters since the codes were cleared.
import { beforeEach, describe, expect, it } from "vitest";
import { deviceLine, type Harness, text } from "../shell/harness";
import { openDiagnostics } from "./diagnostics-harness";

let h: Harness;
const line = (fields: Record<string, unknown>) => h.shell.takeLinkLine(deviceLine(fields));
const counter = (pid: number, key: string, value: number) =>
  line({ type: "value", ts_ms: 0, ecu: 0x7e8, pid, key, name: key, unit: "", value, min: 0, max: 65535 });
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

// 2024 (R in the 10th place, and the later cycle); the catalyst and the evaporative system not complete.
const VIN = "WZE1LMK55RA123456";

function read(monitors: string, since: boolean): void {
  line({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327" });
  h.shell.renderAll();
  document.getElementById("diag-read")!.click();
  line({ type: "monitors", ecu: 0x7e8, pid: 1, data: monitors });
  line({ type: "codes", ecu: 0x7e8, service: 3, codes: ["P0301", "P0420", "P1234"] });
  line({ type: "codes", ecu: 0x7e8, service: 7, codes: ["P0171"] });
  line({ type: "codes", ecu: 0x7e8, service: 10, codes: ["P0999"] });
  line({ type: "vehicle_info", ecu: 0x7e8, vin: VIN });
  line({
    type: "freeze",
    ecu: 0x7e8,
    frame: 0,
    code: "P0301",
    readings: [
      { pid: 3, key: "fuel_system", name: "Fuel system status", unit: "", value: 2 },
      { pid: 5, key: "coolant", name: "Coolant temperature", unit: "°C", value: 88 },
    ],
  });
  if (since) {
    counter(0x21, "distance_mil", 42);
    counter(0x30, "warmups_since_clear", 38);
    counter(0x31, "distance_since_clear", 1240);
    counter(0x4d, "time_mil", 75);
    counter(0x4e, "time_since_clear", 2910);
  }
  line({ type: "diag_end", request: "read", dropped: 0 });
  h.shell.renderAll();
}

beforeEach(() => {
  h = openDiagnostics();
});

describe("understanding a read", () => {
  it("says what each code means, that a maker's code is the maker's, and a code unknown here by its group", () => {
    read("83076505", false);
    const codes = [...document.querySelectorAll(".diag-code")].map((item) => [
      item.querySelector(".diag-code-id")!.textContent,
      item.querySelector(".diag-code-meaning")?.textContent ?? null,
      item.querySelector(".diag-code-group")!.textContent,
    ]);
    expect(codes).toEqual([
      ["P0301", "Cylinder 1 misfire detected", "Ignition system or misfire"],
      ["P0420", "Catalyst system efficiency below threshold, bank 1", "Auxiliary emission controls"],
      ["P1234", "Manufacturer-specific code: its meaning is the maker's to give", "Fuel and air metering (injectors)"],
      ["P0171", "System too lean, bank 1", "Fuel and air metering"],
      ["P0999", null, "Transmission"],
    ]);
  });

  it.each([
    [
      "lamp on, two monitors not complete",
      "83076505",
      "Not ready for inspection",
      ["The check-engine lamp is on.", "2 monitors are not complete; at most 1 may be."],
      ["Catalyst", "Evaporative system"],
    ],
    [
      "lamp off, one monitor not complete",
      "00076501",
      "Ready for inspection",
      ["1 monitor is not complete, within the allowance."],
      ["Catalyst"],
    ],
    ["lamp off, all complete", "00076500", "Ready for inspection", [], []],
    // Continuous monitors are checked all the time and not counted.
    ["lamp off, continuous monitors not complete", "00776500", "Ready for inspection", [], []],
  ])("with the %s: the verdict, why, and the monitors not ready", (_, monitors, verdict, reasons, names) => {
    read(monitors, false);
    expect(text("diag-body")).toContain(verdict);
    expect(document.querySelector(".diag-verdict")!.textContent).toBe(verdict);
    expect(texts(".diag-reason")).toEqual(reasons);
    expect(texts(".diag-not-ready-name")).toEqual(names);
    expect(document.querySelector(".diag-rule")!.textContent).toBe(
      "Model year 2024, from the VIN: petrol rule for 2001 and later, one incomplete monitor allowed. Local inspection rules vary; check with your testing station.",
    );
  });

  it("says what usually completes a monitor that is not ready", () => {
    read("83076505", false);
    expect(texts(".diag-not-ready-hint")[0]).toBe(
      "Steady cruising at 60-90 km/h for several minutes once the engine is warm.",
    );
    expect(document.querySelector(".diag-advice")!.textContent).toMatch(/^A drive cycle usually completes them/);
  });

  it("shows a freeze frame's bit fields in words", () => {
    read("83076505", false);
    const rows = [...document.querySelectorAll<HTMLTableRowElement>(".diag-freeze tr")].map(
      (tr) => tr.cells[2]!.textContent,
    );
    expect(rows).toEqual(["Closed loop", "88 °C"]);
  });

  it("shows the distance and time since the codes were cleared and with the lamp on", () => {
    read("83076505", true);
    const card = document.querySelector(".diag-since-clear")!;
    const pairs = [...card.querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextElementSibling!.textContent]);
    expect(pairs).toEqual([
      ["Distance since the codes were cleared", "1,240 km"],
      ["Time since the codes were cleared", "2 d 0 h 30 min"],
      ["Warm-ups since the codes were cleared", "38"],
      ["Distance with the lamp on", "42 km"],
      ["Time with the lamp on", "1 h 15 min"],
    ]);
  });

  it("shows no counters the vehicle did not answer, and takes none outside a read", () => {
    read("83076505", false);
    counter(0x31, "distance_since_clear", 1240);
    h.shell.renderAll();
    expect(document.querySelector(".diag-since-clear")).toBeNull();
  });
});
