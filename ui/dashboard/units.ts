// Speed and temperature units chosen for the dashboard.

export type SpeedUnit = "km/h" | "mph";
export type TemperatureUnit = "°C" | "°F";

const KM_PER_MILE = 1.609344;

export function speedFactor(unit: SpeedUnit): number {
  return unit === "mph" ? 1 / KM_PER_MILE : 1;
}

export function celsiusTo(unit: TemperatureUnit, celsius: number): number {
  return unit === "°F" ? (celsius * 9) / 5 + 32 : celsius;
}
