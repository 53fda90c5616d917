// Speed and temperature units chosen for the dashboard.

export type SpeedUnit = "km/h" | "mph";
export type TemperatureUnit = "°C" | "°F";

export interface DisplayUnits {
  readonly speedUnit: SpeedUnit;
  readonly temperatureUnit: TemperatureUnit;
}

// The units the widget list is written in; stored thresholds use them whatever is shown.
export const CATALOGUE_UNITS: DisplayUnits = { speedUnit: "km/h", temperatureUnit: "°C" };

const KM_PER_MILE = 1.609344;

export function speedFactor(unit: SpeedUnit): number {
  return unit === "mph" ? 1 / KM_PER_MILE : 1;
}

export function celsiusTo(unit: TemperatureUnit, celsius: number): number {
  return unit === "°F" ? (celsius * 9) / 5 + 32 : celsius;
}

// A widget's figure as shown = its figure in the catalogue unit × scale + offset.
export interface UnitMapping {
  readonly scale: number;
  readonly offset: number;
}

// Built from the two conversions above, so a shown figure and a card's reading always agree.
export function unitMapping(key: string, catalogueUnit: string, units: DisplayUnits): UnitMapping {
  if (key === "speed") return { scale: speedFactor(units.speedUnit), offset: 0 };
  if (catalogueUnit === "°C") {
    const offset = celsiusTo(units.temperatureUnit, 0);
    // Taken over a hundred degrees, the scale comes out exact (1.8, not 1.7999…).
    return { scale: (celsiusTo(units.temperatureUnit, 100) - offset) / 100, offset };
  }
  return { scale: 1, offset: 0 };
}

export function toShown(mapping: UnitMapping, x: number): number {
  return x * mapping.scale + mapping.offset;
}

export function fromShown(mapping: UnitMapping, x: number): number {
  return (x - mapping.offset) / mapping.scale;
}

// A difference (a hysteresis band) has no offset.
export function spanToShown(mapping: UnitMapping, span: number): number {
  return span * mapping.scale;
}

export function spanFromShown(mapping: UnitMapping, span: number): number {
  return span / mapping.scale;
}
