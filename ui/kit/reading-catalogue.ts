import { DEFAULT_LIMITS } from "./feature";

// The readings every view names the same way: label, the unit figures are kept in, the scale a
// card draws, the note a card shows without data, and for a computed reading its formula and
// limits. The dashboard's cards follow this order; Trends, alarms and the signals table take
// their names and units from here.

export interface ReadingRange {
  readonly low: number;
  readonly high: number;
}

export interface CatalogueEntry {
  readonly key: string;
  readonly label: string;
  // The unit the figures are kept and stored in; views convert for the driver's choice.
  readonly unit: string;
  // Shown on a card while there is no reading: what it needs, or why it may stay empty.
  readonly note: string;
  // null: no scale, a number only.
  readonly range: ReadingRange | null;
  // A computed reading: how, and what the figure assumes.
  readonly formula?: string;
  readonly limits?: string;
  // Readings a card shows in its place while it has none (in order).
  readonly fallbacks?: readonly string[];
}

type Row = [key: string, label: string, unit: string, note: string, range: [number, number] | null];

const FIRMWARE = "Requires additional firmware decoding";
const MAF_LIMITS =
  "Figures from mass air flow assume closed-loop stoichiometric running; under full load or on overrun they read high.";

// Engine and vehicle speed scales are the vehicle profile's limits; these are the defaults'.
const ROWS: readonly Row[] = [
  ["rpm", "Engine speed", "rpm", "", [0, DEFAULT_LIMITS.rpmMax]],
  ["speed", "Vehicle speed", "km/h", "", [0, DEFAULT_LIMITS.speedMax]],
  ["fuel", "Fuel level", "%", "", [0, 100]],
  ["voltage", "ECU voltage", "V", "", [0, 18]],
  ["coolant", "Coolant temperature", "°C", "", [-40, 150]],
  ["oil", "Oil temperature", "°C", "", [-40, 160]],
  ["throttle", "Throttle position", "%", "", [0, 100]],
  ["load", "Engine load", "%", "", [0, 100]],
  ["intake", "Intake air temperature", "°C", "", [-40, 150]],
  ["ambient", "Ambient temperature", "°C", "", [-40, 100]],
  ["map", "Manifold pressure", "kPa", "", [0, 255]],
  ["maf", "Mass air flow", "g/s", "", [0, 655]],
  ["timing", "Timing advance", "°", "", [-64, 64]],
  ["baro", "Barometric pressure", "kPa", "", [0, 255]],
  ["relative_pedal", "Accelerator pedal", "%", "", [0, 100]],
  ["boost", "Calculated boost", "kPa", "Manifold minus barometric pressure", [-100, 250]],
  ["fuel_flow", "Fuel flow", "L/h", "Needs PID 5E (fuel rate) or PID 10 (mass air flow)", [0, 40]],
  ["economy", "Instant economy", "L/100 km", "Needs PID 0D (vehicle speed) and PID 5E or PID 10", null],
  ["trip_distance", "Trip distance", "km", "Needs PID 0D (vehicle speed)", null],
  ["trip_fuel", "Trip fuel used", "L", "Needs PID 5E (fuel rate) or PID 10 (mass air flow)", null],
  ["trip_economy", "Trip economy", "L/100 km", "Needs PID 0D and PID 5E or PID 10, over 0.1 km", null],
  ["fuel_rate", "Fuel rate", "L/h", "", [0, 100]],
  ["fuel_pressure", "Fuel pressure", "kPa", "", [0, 765]],
  ["short_trim_1", "Short fuel trim · bank 1", "%", "", [-100, 100]],
  ["long_trim_1", "Long fuel trim · bank 1", "%", "", [-100, 100]],
  ["short_trim_2", "Short fuel trim · bank 2", "%", "", [-100, 100]],
  ["long_trim_2", "Long fuel trim · bank 2", "%", "", [-100, 100]],
  ["equivalence", "Commanded equivalence ratio", "λ", "", [0, 2]],
  ["dtc_count", "Stored fault count", "codes", "", null],
  ["gear", "Actual gear", "", "Requires gear PID decoding / vehicle support", null],
  ["actual_torque", "Actual engine torque", "%", FIRMWARE, [-125, 130]],
  ["requested_torque", "Requested engine torque", "%", FIRMWARE, [-125, 130]],
  ["oxygen", "Oxygen sensor / lambda", "", FIRMWARE, null],
  ["rail_pressure", "Fuel rail pressure", "kPa", FIRMWARE, [0, 655350]],
  ["exhaust_temp", "Exhaust temperature", "°C", FIRMWARE, [-40, 1200]],
  ["catalyst_temp", "Catalyst temperature", "°C", FIRMWARE, [-40, 1200]],
  ["dpf", "DPF differential pressure", "kPa", "Requires diesel-specific decoding", [0, 100]],
  ["odometer", "Odometer", "km", FIRMWARE, null],
];

// What the computed readings (and the pedal's stand-ins) add to their rows.
const COMPUTED: Readonly<Record<string, Pick<CatalogueEntry, "formula" | "limits" | "fallbacks">>> = {
  // Vehicles report the pedal under one of these when they have no relative position.
  relative_pedal: { fallbacks: ["pedal_d", "pedal_e", "pedal_f"] },
  boost: { formula: "Manifold pressure (PID 0B) − barometric pressure (PID 33), from one ECU." },
  fuel_flow: {
    formula:
      "Fuel rate (PID 5E) when the vehicle answers it; else mass air flow (PID 10) ÷ the fuel's air-fuel ratio ÷ its density (petrol 14.7 and 0.745 kg/L, diesel 14.5 and 0.832 kg/L).",
    limits: MAF_LIMITS,
  },
  economy: {
    formula: "Fuel flow × 100 ÷ vehicle speed. At a standstill the card shows the fuel flow in L/h instead.",
    limits: MAF_LIMITS,
    fallbacks: ["fuel_flow"],
  },
  trip_distance: {
    formula: "Vehicle speed summed over time since connecting or the last reset; a gap over 5 s adds nothing.",
  },
  trip_fuel: { formula: "Fuel flow summed over time since connecting or the last reset.", limits: MAF_LIMITS },
  trip_economy: { formula: "Trip fuel used × 100 ÷ trip distance.", limits: MAF_LIMITS },
};

function entryOf([key, label, unit, note, range]: Row): CatalogueEntry {
  return { key, label, unit, note, range: range ? { low: range[0], high: range[1] } : null, ...COMPUTED[key] };
}

export const READING_CATALOGUE: readonly CatalogueEntry[] = ROWS.map(entryOf);

const BY_KEY = new Map(READING_CATALOGUE.map((entry) => [entry.key, entry]));

export function catalogueEntry(key: string): CatalogueEntry | undefined {
  return BY_KEY.get(key);
}

// The one name of a reading: the catalogue's, else what the device called it.
export function readingLabel(key: string, deviceName: string): string {
  return BY_KEY.get(key)?.label ?? deviceName;
}
