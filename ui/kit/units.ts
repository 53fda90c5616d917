import type { ValueMessage } from "../protocol/messages";

// The units a driver chooses, and the conversions from the units readings are kept in (the
// catalogue's) to the chosen ones. Figures are stored, recorded and compared in the catalogue's
// units; only what is shown is converted.

export type SpeedUnit = "km/h" | "mph";
export type TemperatureUnit = "°C" | "°F";
export type PressureUnit = "kPa" | "bar" | "psi";
export type EconomyUnit = "L/100 km" | "km/L" | "mpg US" | "mpg UK";

export const SPEED_UNITS: readonly SpeedUnit[] = ["km/h", "mph"];
export const TEMPERATURE_UNITS: readonly TemperatureUnit[] = ["°C", "°F"];
export const PRESSURE_UNITS: readonly PressureUnit[] = ["kPa", "bar", "psi"];
export const ECONOMY_UNITS: readonly EconomyUnit[] = ["L/100 km", "km/L", "mpg US", "mpg UK"];

export interface DisplayUnits {
  readonly speedUnit: SpeedUnit;
  readonly temperatureUnit: TemperatureUnit;
  readonly pressureUnit: PressureUnit;
  readonly economyUnit: EconomyUnit;
}

// The units the catalogue is written in; stored thresholds use them whatever is shown.
export const CATALOGUE_UNITS: DisplayUnits = {
  speedUnit: "km/h",
  temperatureUnit: "°C",
  pressureUnit: "kPa",
  economyUnit: "L/100 km",
};

const KM_PER_MILE = 1.609344;
const LITRES_PER_US_GALLON = 3.785411784;
const LITRES_PER_UK_GALLON = 4.54609;
const PSI_PER_KPA = 0.1450377377;

export function speedFactor(unit: SpeedUnit): number {
  return unit === "mph" ? 1 / KM_PER_MILE : 1;
}

export function celsiusTo(unit: TemperatureUnit, celsius: number): number {
  return unit === "°F" ? (celsius * 9) / 5 + 32 : celsius;
}

// A figure as shown = its figure in the catalogue unit × scale + offset; for a reciprocal
// mapping (distance per fuel against fuel per distance) = scale ÷ the figure.
export interface UnitMapping {
  readonly unit: string;
  readonly scale: number;
  readonly offset: number;
  readonly reciprocal: boolean;
}

const linear = (unit: string, scale = 1, offset = 0): UnitMapping => ({ unit, scale, offset, reciprocal: false });
const reciprocal = (unit: string, scale: number): UnitMapping => ({ unit, scale, offset: 0, reciprocal: true });

const PRESSURE: Readonly<Record<PressureUnit, UnitMapping>> = {
  kPa: linear("kPa"),
  bar: linear("bar", 0.01),
  psi: linear("psi", PSI_PER_KPA),
};

// From L/100 km: km/L = 100 ÷ x; mpg = 100 km in miles × litres per gallon ÷ x.
const ECONOMY: Readonly<Record<EconomyUnit, UnitMapping>> = {
  "L/100 km": linear("L/100 km"),
  "km/L": reciprocal("km/L", 100),
  "mpg US": reciprocal("mpg US", (100 / KM_PER_MILE) * LITRES_PER_US_GALLON),
  "mpg UK": reciprocal("mpg UK", (100 / KM_PER_MILE) * LITRES_PER_UK_GALLON),
};

// By the unit a figure is kept in, so a shown figure and a card's reading always agree.
export function unitMapping(catalogueUnit: string, units: DisplayUnits): UnitMapping {
  switch (catalogueUnit) {
    case "km/h":
      return linear(units.speedUnit, speedFactor(units.speedUnit));
    case "km":
      return units.speedUnit === "mph" ? linear("mi", 1 / KM_PER_MILE) : linear("km");
    case "°C": {
      const offset = celsiusTo(units.temperatureUnit, 0);
      // Taken over a hundred degrees, the scale comes out exact (1.8, not 1.7999…).
      return linear(units.temperatureUnit, (celsiusTo(units.temperatureUnit, 100) - offset) / 100, offset);
    }
    case "kPa":
      return PRESSURE[units.pressureUnit];
    case "L/100 km":
      return ECONOMY[units.economyUnit];
    default:
      return linear(catalogueUnit);
  }
}

export function toShown(mapping: UnitMapping, x: number): number {
  if (mapping.reciprocal) return x > 0 ? mapping.scale / x : Number.NaN;
  return x * mapping.scale + mapping.offset;
}

export function fromShown(mapping: UnitMapping, x: number): number {
  if (mapping.reciprocal) return x > 0 ? mapping.scale / x : Number.NaN;
  return (x - mapping.offset) / mapping.scale;
}

// A difference (a hysteresis band) has no offset; a reciprocal unit has no constant one.
export function spanToShown(mapping: UnitMapping, span: number): number {
  return mapping.reciprocal ? Number.NaN : span * mapping.scale;
}

export function spanFromShown(mapping: UnitMapping, span: number): number {
  return mapping.reciprocal ? Number.NaN : span / mapping.scale;
}

// A reading in the chosen units, by the unit it came in, so a device's own unit is kept where no
// choice covers it. A copy when converted; the store's message is never changed.
export function shownReading(reading: ValueMessage, units: DisplayUnits): ValueMessage {
  const mapping = unitMapping(reading.unit, units);
  if (mapping.unit === reading.unit && mapping.scale === 1 && mapping.offset === 0) return reading;
  return { ...reading, value: toShown(mapping, reading.value), unit: mapping.unit };
}
