// Generic powertrain codes P05xx-P07xx: vehicle speed, idle control, oil pressure, system
// voltage, the control module itself and the transmission. Our own short wording of what each
// code stands for.
import { circuitRun, type Meanings, series } from "./code-series";

const GEARS = ["Gear 1", "Gear 2", "Gear 3", "Gear 4", "Gear 5", "Reverse"];
const SOLENOID_FAULTS = ["", " performance or stuck off", " stuck on", " electrical"];

const solenoid = (first: string, name: string) => series(first, SOLENOID_FAULTS, (fault) => `${name}${fault}`);

export const CONTROL_MEANINGS: Meanings = {
  P0500: "Vehicle speed sensor A",
  P0501: "Vehicle speed sensor A range or performance",
  P0502: "Vehicle speed sensor A circuit low",
  P0503: "Vehicle speed sensor A intermittent, erratic or high",
  P0505: "Idle air control system",
  P0506: "Idle air control system: engine speed lower than expected",
  P0507: "Idle air control system: engine speed higher than expected",
  P0510: "Closed throttle position switch",
  ...circuitRun("P0520", "Engine oil pressure sensor or switch"),
  P0530: "A/C refrigerant pressure sensor A circuit",
  P0560: "System voltage",
  P0562: "System voltage low",
  P0563: "System voltage high",
  P0571: "Brake switch A circuit",
  P0600: "Serial communication link",
  P0601: "Control module memory checksum error",
  P0602: "Control module programming error",
  P0603: "Control module keep-alive memory error",
  P0604: "Control module random access memory error",
  P0605: "Control module read-only memory error",
  P0606: "Control module processor",
  P0607: "Control module performance",
  P0620: "Generator control circuit",
  P0627: "Fuel pump A control circuit open",
  P0641: "Sensor reference voltage A circuit open",
  P0650: "Check-engine lamp control circuit",
  P0700: "Transmission control system: the transmission module asks for the lamp",
  P0705: "Transmission range sensor A circuit (selector position input)",
  P0706: "Transmission range sensor A circuit range or performance",
  ...circuitRun("P0710", "Transmission fluid temperature sensor A"),
  P0715: "Input or turbine speed sensor A circuit",
  P0716: "Input or turbine speed sensor A circuit range or performance",
  P0717: "Input or turbine speed sensor A circuit: no signal",
  P0720: "Output speed sensor circuit",
  P0725: "Engine speed input circuit",
  P0730: "Incorrect gear ratio",
  ...series("P0731", GEARS, (gear) => `${gear} incorrect ratio`),
  ...solenoid("P0740", "Torque converter clutch solenoid circuit"),
  ...solenoid("P0750", "Shift solenoid A"),
  ...solenoid("P0755", "Shift solenoid B"),
  ...solenoid("P0760", "Shift solenoid C"),
  ...solenoid("P0765", "Shift solenoid D"),
  P0780: "Shift error",
};
