// What the on-board monitors and their tests are called, by the identifiers Mode 06 defines:
// monitor IDs by range (oxygen sensors, catalysts, EGR and VVT, EVAP, heaters, secondary air,
// fuel system, misfire ...), the standard's test IDs below 0x80, the manufacturer's above.
import { formatHex } from "../protocol/format";

const SENSOR_POSITIONS = ["bank 1 sensor 1", "bank 1 sensor 2", "bank 1 sensor 3", "bank 1 sensor 4"]
  .concat(["bank 2 sensor 1", "bank 2 sensor 2", "bank 2 sensor 3", "bank 2 sensor 4"])
  .concat(["bank 3 sensor 1", "bank 3 sensor 2", "bank 3 sensor 3", "bank 3 sensor 4"])
  .concat(["bank 4 sensor 1", "bank 4 sensor 2", "bank 4 sensor 3", "bank 4 sensor 4"]);

const FIXED_MONITORS: ReadonlyMap<number, string> = new Map([
  [0x39, "EVAP monitor (cap off, 0.150\u2033)"],
  [0x3a, "EVAP monitor (0.090\u2033)"],
  [0x3b, "EVAP monitor (0.040\u2033)"],
  [0x3c, "EVAP monitor (0.020\u2033)"],
  [0x3d, "Purge flow monitor"],
  [0x85, "Boost pressure control, bank 1"],
  [0x86, "Boost pressure control, bank 2"],
  [0x90, "NOx adsorber, bank 1"],
  [0x91, "NOx adsorber, bank 2"],
  [0x98, "NOx catalyst, bank 1"],
  [0x99, "NOx catalyst, bank 2"],
  [0xa1, "Misfire monitor, general data"],
  [0xb0, "Particulate filter, bank 1"],
  [0xb1, "Particulate filter, bank 2"],
]);

// Monitor ranges: [first ID, last ID, name of each by its position in the range].
const RANGES: readonly [number, number, (n: number) => string][] = [
  [0x01, 0x10, (n) => `Oxygen sensor, ${SENSOR_POSITIONS[n]}`],
  [0x21, 0x24, (n) => `Catalyst, bank ${n + 1}`],
  [0x31, 0x34, (n) => `EGR system, bank ${n + 1}`],
  [0x35, 0x38, (n) => `Variable valve timing, bank ${n + 1}`],
  [0x41, 0x50, (n) => `Oxygen sensor heater, ${SENSOR_POSITIONS[n]}`],
  [0x61, 0x64, (n) => `Heated catalyst, bank ${n + 1}`],
  [0x71, 0x74, (n) => `Secondary air system ${n + 1}`],
  [0x81, 0x84, (n) => `Fuel system, bank ${n + 1}`],
  [0xa2, 0xad, (n) => `Misfire, cylinder ${n + 1}`],
];

export function monitorName(mid: number): string {
  const fixed = FIXED_MONITORS.get(mid);
  if (fixed) return fixed;
  for (const [first, last, name] of RANGES) if (mid >= first && mid <= last) return name(mid - first);
  return `Monitor ${formatHex(mid)}`;
}

// The test IDs the standard defines for oxygen sensors; the misfire monitors' own two.
const SENSOR_TESTS: ReadonlyMap<number, string> = new Map([
  [0x01, "Rich to lean sensor threshold voltage"],
  [0x02, "Lean to rich sensor threshold voltage"],
  [0x03, "Low sensor voltage for switch time"],
  [0x04, "High sensor voltage for switch time"],
  [0x05, "Rich to lean sensor switch time"],
  [0x06, "Lean to rich sensor switch time"],
  [0x07, "Minimum sensor voltage"],
  [0x08, "Maximum sensor voltage"],
  [0x09, "Time between sensor transitions"],
  [0x0a, "Sensor period"],
]);
const MISFIRE_TESTS: ReadonlyMap<number, string> = new Map([
  [0x0b, "Misfire count, average of the last 10 drive cycles"],
  [0x0c, "Misfire count, last or current drive cycle"],
]);

export function testName(mid: number, tid: number): string {
  const misfire = mid >= 0xa1 && mid <= 0xad ? MISFIRE_TESTS.get(tid) : undefined;
  if (misfire) return misfire;
  const sensor = mid >= 0x01 && mid <= 0x10 ? SENSOR_TESTS.get(tid) : undefined;
  if (sensor) return sensor;
  return tid >= 0x80 ? `Manufacturer test ${formatHex(tid)}` : `Test ${formatHex(tid)}`;
}
