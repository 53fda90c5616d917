import { describe, expect, it } from "vitest";
import { codeMeaning } from "../../diagnostics/code-meaning";

describe("codeMeaning", () => {
  it.each([
    ["P0420", "Catalyst system efficiency below threshold, bank 1"],
    ["P0430", "Catalyst system efficiency below threshold, bank 2"],
    ["P0300", "Random or multiple cylinder misfire detected"],
    ["P0301", "Cylinder 1 misfire detected"],
    ["P0310", "Cylinder 10 misfire detected"],
    ["P0312", "Cylinder 12 misfire detected"],
    ["P0171", "System too lean, bank 1"],
    ["P0175", "System too rich, bank 2"],
    ["P0032", "Oxygen sensor heater control circuit high, bank 1 sensor 1"],
    ["P0137", "Oxygen sensor circuit low voltage, bank 1 sensor 2"],
    ["P0141", "Oxygen sensor heater circuit, bank 1 sensor 2"],
    ["P0161", "Oxygen sensor heater circuit, bank 2 sensor 2"],
    ["P0102", "Mass or volume air flow sensor circuit low"],
    ["P0118", "Engine coolant temperature sensor circuit high"],
    ["P0113", "Intake air temperature sensor circuit high"],
    ["P0122", "Throttle or pedal position sensor A circuit low"],
    ["P0201", "Injector circuit or open, cylinder 1"],
    ["P0212", "Injector circuit or open, cylinder 12"],
    ["P0328", "Knock sensor 1 circuit high, bank 1 or single sensor"],
    ["P0335", "Crankshaft position sensor A circuit"],
    ["P0352", "Ignition coil B primary or secondary circuit"],
    ["P0401", "Exhaust gas recirculation (EGR) flow insufficient"],
    ["P0455", "Evaporative emission system: large leak or no flow detected"],
    ["P0500", "Vehicle speed sensor A"],
    ["P0507", "Idle air control system: engine speed higher than expected"],
    ["P0736", "Reverse incorrect ratio"],
    ["P0743", "Torque converter clutch solenoid circuit electrical"],
    ["P0752", "Shift solenoid A stuck on"],
    ["P2187", "System too lean at idle, bank 1"],
    ["U0100", "Lost communication with the engine control module"],
    ["U0121", "Lost communication with the anti-lock brake module"],
  ])("%s: %s", (code, meaning) => {
    expect(codeMeaning(code)).toBe(meaning);
  });

  it.each(["P030A", "P0999", "P1234", "P3000", "U1000", "B0001", "", "p0420"])("knows no meaning for %j", (code) => {
    expect(codeMeaning(code)).toBeNull();
  });
});
