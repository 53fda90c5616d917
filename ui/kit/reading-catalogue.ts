import { type CustomReading, customKey } from "../protocol/custom-readings";
import { formatHex } from "../protocol/format";
import { DEFAULT_LIMITS } from "./feature";

// The readings the program knows: label, the unit figures are kept in, the scale a
// card draws, the note a card shows without data, and for a computed reading its formula and
// limits. The dashboard's cards and alarms follow this order and take their units from here.
// Every view names a reading by its label here (`readingLabel`), whatever the device called it;
// only a reading missing here goes by the device's name. Recordings keep the device's names and
// a computed reading's label as they were when recorded.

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
  ["relative_pedal", "Relative accelerator pedal position", "%", "", [0, 100]],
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
  ["actual_torque", "Actual engine torque", "%", "", [-125, 130]],
  ["requested_torque", "Driver's demand engine torque", "%", "", [-125, 130]],
  ["rail_pressure", "Fuel rail pressure", "kPa", "", [0, 655350]],
  ["exhaust_temp", "Exhaust gas temperature · bank 1 sensor 1", "°C", "", [-40, 1200]],
  ["catalyst_temp", "Catalyst temperature", "°C", "", [-40, 1200]],
  ["dpf", "Particulate filter differential pressure · bank 1", "kPa", "Diesel engines only", [0, 100]],
  ["odometer", "Odometer", "km", "", null],
  // The rest of the standard's readings, in PID order.
  ["fuel_system", "Fuel system status", "", "", null],
  ["secondary_air", "Commanded secondary air status", "", "", null],
  ["o2_sensors", "Oxygen sensors present", "", "", null],
  ["o2_b1s1", "Oxygen sensor voltage · bank 1 sensor 1", "V", "", [0, 1.275]],
  ["o2_b1s2", "Oxygen sensor voltage · bank 1 sensor 2", "V", "", [0, 1.275]],
  ["o2_b1s3", "Oxygen sensor voltage · bank 1 sensor 3", "V", "", [0, 1.275]],
  ["o2_b1s4", "Oxygen sensor voltage · bank 1 sensor 4", "V", "", [0, 1.275]],
  ["o2_b2s1", "Oxygen sensor voltage · bank 2 sensor 1", "V", "", [0, 1.275]],
  ["o2_b2s2", "Oxygen sensor voltage · bank 2 sensor 2", "V", "", [0, 1.275]],
  ["o2_b2s3", "Oxygen sensor voltage · bank 2 sensor 3", "V", "", [0, 1.275]],
  ["o2_b2s4", "Oxygen sensor voltage · bank 2 sensor 4", "V", "", [0, 1.275]],
  ["obd_standard", "OBD standard", "", "", null],
  ["o2_sensors_4", "Oxygen sensors present · four banks", "", "", null],
  ["aux_input", "Auxiliary input status", "", "", null],
  ["runtime", "Run time since engine start", "s", "", [0, 65535]],
  ["distance_mil", "Distance with the lamp on", "km", "", null],
  ["rail_pressure_relative", "Fuel rail pressure · relative to manifold", "kPa", "", [0, 5177.265]],
  ["o2_lambda_1", "Oxygen sensor 1 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_2", "Oxygen sensor 2 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_3", "Oxygen sensor 3 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_4", "Oxygen sensor 4 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_5", "Oxygen sensor 5 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_6", "Oxygen sensor 6 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_7", "Oxygen sensor 7 · equivalence ratio", "λ", "", [0, 2]],
  ["o2_lambda_8", "Oxygen sensor 8 · equivalence ratio", "λ", "", [0, 2]],
  ["egr_commanded", "Commanded EGR", "%", "", [0, 100]],
  ["egr_error", "EGR error", "%", "", [-100, 99.22]],
  ["evap_purge", "Commanded evaporative purge", "%", "", [0, 100]],
  ["warmups_since_clear", "Warm-ups since codes cleared", "warm-ups", "", null],
  ["distance_since_clear", "Distance since codes cleared", "km", "", null],
  ["evap_pressure", "Evaporative system vapour pressure", "Pa", "", [-8192, 8191.75]],
  ["o2_current_1", "Oxygen sensor 1 · current", "mA", "", [-128, 128]],
  ["o2_current_2", "Oxygen sensor 2 · current", "mA", "", [-128, 128]],
  ["o2_current_3", "Oxygen sensor 3 · current", "mA", "", [-128, 128]],
  ["o2_current_4", "Oxygen sensor 4 · current", "mA", "", [-128, 128]],
  ["o2_current_5", "Oxygen sensor 5 · current", "mA", "", [-128, 128]],
  ["o2_current_6", "Oxygen sensor 6 · current", "mA", "", [-128, 128]],
  ["o2_current_7", "Oxygen sensor 7 · current", "mA", "", [-128, 128]],
  ["o2_current_8", "Oxygen sensor 8 · current", "mA", "", [-128, 128]],
  ["catalyst_temp_b2s1", "Catalyst temperature · bank 2 sensor 1", "°C", "", [-40, 6513.5]],
  ["catalyst_temp_b1s2", "Catalyst temperature · bank 1 sensor 2", "°C", "", [-40, 6513.5]],
  ["catalyst_temp_b2s2", "Catalyst temperature · bank 2 sensor 2", "°C", "", [-40, 6513.5]],
  ["absolute_load", "Absolute load", "%", "", [0, 25700]],
  ["relative_throttle", "Relative throttle position", "%", "", [0, 100]],
  ["throttle_b", "Absolute throttle position B", "%", "", [0, 100]],
  ["throttle_c", "Absolute throttle position C", "%", "", [0, 100]],
  ["pedal_d", "Accelerator pedal position D", "%", "", [0, 100]],
  ["pedal_e", "Accelerator pedal position E", "%", "", [0, 100]],
  ["pedal_f", "Accelerator pedal position F", "%", "", [0, 100]],
  ["throttle_commanded", "Commanded throttle actuator", "%", "", [0, 100]],
  ["time_mil", "Time run with the lamp on", "min", "", null],
  ["time_since_clear", "Time since codes cleared", "min", "", null],
  ["equivalence_max", "Maximum equivalence ratio", "λ", "", [0, 255]],
  ["maf_max", "Maximum mass air flow", "g/s", "", [0, 2550]],
  ["fuel_type", "Fuel type", "", "", null],
  ["ethanol", "Ethanol fuel", "%", "", [0, 100]],
  ["evap_pressure_absolute", "Absolute evaporative system vapour pressure", "kPa", "", [0, 327.675]],
  ["evap_pressure_wide", "Evaporative system vapour pressure · wide range", "Pa", "", [-32768, 32767]],
  ["short_o2_trim_1", "Short secondary oxygen sensor trim · bank 1", "%", "", [-100, 99.22]],
  ["long_o2_trim_1", "Long secondary oxygen sensor trim · bank 1", "%", "", [-100, 99.22]],
  ["short_o2_trim_2", "Short secondary oxygen sensor trim · bank 2", "%", "", [-100, 99.22]],
  ["long_o2_trim_2", "Long secondary oxygen sensor trim · bank 2", "%", "", [-100, 99.22]],
  ["rail_pressure_absolute", "Fuel rail absolute pressure", "kPa", "", [0, 655350]],
  ["hybrid_battery", "Hybrid battery pack remaining life", "%", "", [0, 100]],
  ["injection_timing", "Fuel injection timing", "°", "", [-210, 301.99]],
  ["emission_requirements", "Emission requirements", "", "", null],
  ["reference_torque", "Engine reference torque", "N·m", "", null],
  ["idle_torque", "Engine torque at idle", "%", "", [-125, 130]],
  ["aux_io", "Auxiliary inputs and outputs", "", "", null],
  ["maf_a", "Mass air flow sensor A", "g/s", "", [0, 2047.97]],
  ["coolant_a", "Coolant temperature sensor A", "°C", "", [-40, 215]],
  ["intake_a", "Intake air temperature · bank 1 sensor 1", "°C", "", [-40, 215]],
  ["egr_a_commanded", "Commanded EGR A duty cycle", "%", "", [0, 100]],
  ["intake_flow_commanded", "Commanded diesel intake air flow A", "%", "", [0, 100]],
  ["egr_temp", "EGR temperature · bank 1 sensor 1", "°C", "", [-40, 215]],
  ["throttle_a_commanded", "Commanded throttle actuator A", "%", "", [0, 100]],
  ["rail_pressure_commanded", "Commanded fuel rail pressure A", "kPa", "", [0, 655350]],
  ["injection_pressure_commanded", "Commanded injection control pressure A", "kPa", "", [0, 655350]],
  ["turbo_inlet_pressure", "Turbocharger compressor inlet pressure A", "kPa", "", [0, 255]],
  ["boost_commanded", "Commanded boost pressure A", "kPa", "", [0, 2047.97]],
  ["vgt_commanded", "Commanded variable geometry turbo position A", "%", "", [0, 100]],
  ["wastegate_commanded", "Commanded wastegate actuator A", "%", "", [0, 100]],
  ["exhaust_pressure", "Exhaust pressure · bank 1", "kPa", "", [0, 655.35]],
  ["turbo_speed", "Turbocharger A speed", "rpm", "", [0, 655350]],
  ["turbo_a_temp", "Turbocharger A compressor inlet temperature", "°C", "", [-40, 215]],
  ["turbo_b_temp", "Turbocharger B compressor inlet temperature", "°C", "", [-40, 215]],
  ["charge_air_temp", "Charge air cooler temperature · bank 1 sensor 1", "°C", "", [-40, 215]],
  ["exhaust_temp_2", "Exhaust gas temperature · bank 2 sensor 1", "°C", "", [-40, 6513.5]],
  ["dpf_2", "Particulate filter differential pressure · bank 2", "kPa", "", [0, 655.35]],
  ["dpf_temp", "Particulate filter inlet temperature · bank 1", "°C", "", [-40, 6513.5]],
  ["nox_control_area", "NOx control area status", "", "", null],
  ["pm_control_area", "Particulate control area status", "", "", null],
  ["engine_run_time", "Total engine run time", "s", "", null],
  ["nox_1", "NOx concentration · bank 1 sensor 1", "ppm", "", [0, 65535]],
  ["manifold_surface_temp", "Manifold surface temperature", "°C", "", [-40, 215]],
  ["reagent_level", "NOx reagent tank level", "%", "", [0, 100]],
  ["pm_1", "Particulate concentration · bank 1", "mg/m³", "", [0, 819.19]],
  ["map_a", "Intake manifold absolute pressure A", "kPa", "", [0, 2047.97]],
  ["throttle_g", "Throttle position G", "%", "", [0, 100]],
  ["friction_torque", "Engine friction torque", "%", "", [-125, 130]],
  ["fuel_rate_mass", "Engine fuel rate", "g/s", "", [0, 1310.7]],
  ["exhaust_flow", "Exhaust flow rate", "kg/h", "", [0, 13107]],
  ["cylinder_fuel_rate", "Cylinder fuel rate", "mg/stroke", "", [0, 2047.97]],
  ["def_dosing", "Commanded exhaust fluid dosing", "%", "", [0, 127.5]],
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

// A driver's own reading, named and scaled by its definition.
export function customEntry(reading: CustomReading): CatalogueEntry {
  const asked = `${formatHex(reading.header, 3)} ${reading.request.slice(0, 2)} ${reading.request.slice(2)}`;
  return {
    key: customKey(reading.id),
    label: reading.name,
    unit: reading.unit,
    note: `Custom reading · ${asked} · ${reading.formula}`,
    range: { low: reading.min, high: reading.max },
  };
}

// The name every view shows for a reading: the catalogue's, else what the device called it.
export function readingLabel(key: string, deviceName: string): string {
  return BY_KEY.get(key)?.label ?? deviceName;
}
