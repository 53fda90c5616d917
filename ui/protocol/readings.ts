// What a reading is, written once: its key, the readings the interface polls fast, and the
// readings computed from others. A new derived reading is one row of DERIVED_READINGS (and one
// of the catalogue in ui/kit that names it).
import type { ValueMessage } from "./messages";

// The interface polls engine and vehicle speed at 10 Hz; every other PID takes its turn.
export const PRIORITY_KEYS: ReadonlySet<string> = new Set(["rpm", "speed"]);

export const isPriorityKey = (key: string): boolean => PRIORITY_KEYS.has(key);

// A derived reading answers no PID; this stands in for one in its key. Above every real PID
// (0-255), so no device reading shares its key.
export const DERIVED_PID = 256;

// The one key of a reading: its ECU, its PID and its name among that PID's values.
export const readingKey = (ecu: unknown, pid: unknown, key: unknown): string =>
  `${String(ecu)}:${String(pid)}:${String(key)}`;

export type Fuel = "petrol" | "diesel";
export const FUELS: readonly Fuel[] = ["petrol", "diesel"];
export const DEFAULT_FUEL: Fuel = "petrol";

// Stoichiometric air-fuel ratio (mass) and density (kg/L) of each fuel.
export const FUEL_PROPERTIES: Readonly<Record<Fuel, { readonly airFuelRatio: number; readonly density: number }>> = {
  petrol: { airFuelRatio: 14.7, density: 0.745 },
  diesel: { airFuelRatio: 14.5, density: 0.832 },
};

// Below this speed the car is standing: litres per distance would be infinite.
export const STANDSTILL_KMH = 1;
// Below this distance a trip's average swings too wildly to mean anything.
export const TRIP_MIN_KM = 0.1;

export interface DerivedContext {
  readonly fuel: Fuel;
}

// The latest reading of an input on the ECU being computed for, or null.
export type InputOf = (key: string) => ValueMessage | null;

// A figure and the inputs it came from (their times stamp it, their staleness makes it stale).
export interface DerivedFigure {
  readonly value: number;
  readonly from: readonly ValueMessage[];
}

interface FormulaRow {
  readonly key: string;
  readonly unit: string;
  readonly inputs: readonly string[];
  // null when an input it needs is missing (or, for economy, at a standstill).
  readonly formula: (input: InputOf, context: DerivedContext) => DerivedFigure | null;
}

// A running total of an input over the store's clock (trapezoids between its arrivals), kept
// until the trip is reset or the live data is emptied.
interface IntegralRow {
  readonly key: string;
  readonly unit: string;
  readonly integrates: string;
  // Input units per hour become this reading's unit per hour: km/h × h = km.
  readonly perHour: true;
}

export type DerivedRow = FormulaRow | IntegralRow;

export const isIntegral = (row: DerivedRow): row is IntegralRow => "integrates" in row;

function both(input: InputOf, a: string, b: string): [ValueMessage, ValueMessage] | null {
  const first = input(a);
  const second = input(b);
  return first && second ? [first, second] : null;
}

function fuelFlow(input: InputOf, { fuel }: DerivedContext): DerivedFigure | null {
  const rate = input("fuel_rate");
  if (rate) return { value: rate.value, from: [rate] };
  const maf = input("maf");
  if (!maf) return null;
  const { airFuelRatio, density } = FUEL_PROPERTIES[fuel];
  // g/s of air → g/s of fuel → L/h.
  return { value: (maf.value / airFuelRatio / (density * 1000)) * 3600, from: [maf] };
}

// In table order: a row may take the rows above it as inputs.
export const DERIVED_READINGS: readonly DerivedRow[] = [
  {
    key: "boost",
    unit: "kPa",
    inputs: ["map", "baro"],
    formula: (input) => {
      const found = both(input, "map", "baro");
      return found ? { value: found[0].value - found[1].value, from: found } : null;
    },
  },
  { key: "fuel_flow", unit: "L/h", inputs: ["fuel_rate", "maf"], formula: fuelFlow },
  {
    key: "economy",
    unit: "L/100 km",
    inputs: ["fuel_flow", "speed"],
    formula: (input) => {
      const found = both(input, "fuel_flow", "speed");
      if (!found || found[1].value < STANDSTILL_KMH) return null;
      return { value: (found[0].value * 100) / found[1].value, from: found };
    },
  },
  { key: "trip_distance", unit: "km", integrates: "speed", perHour: true },
  { key: "trip_fuel", unit: "L", integrates: "fuel_flow", perHour: true },
  {
    key: "trip_economy",
    unit: "L/100 km",
    inputs: ["trip_fuel", "trip_distance"],
    formula: (input) => {
      const found = both(input, "trip_fuel", "trip_distance");
      if (!found || found[1].value < TRIP_MIN_KM) return null;
      return { value: (found[0].value * 100) / found[1].value, from: found };
    },
  },
];

export const inputsOf = (row: DerivedRow): readonly string[] => (isIntegral(row) ? [row.integrates] : row.inputs);

const DERIVED_KEYS: ReadonlySet<string> = new Set(DERIVED_READINGS.map((row) => row.key));

export const isDerivedKey = (key: string): boolean => DERIVED_KEYS.has(key);
