// The reading a dashboard card shows: store lookups plus the pedal fallbacks, the calculated boost
// and the unit conversions. Returns copies; the store's messages are never changed.
import type { ValueMessage } from "../protocol/messages";
import { celsiusTo, speedFactor, type DisplayUnits } from "./units";

export type { DisplayUnits } from "./units";

export type FindReading = (key: string) => ValueMessage | null;

const PEDAL_FALLBACKS = ["pedal_d", "pedal_e", "pedal_f"];

function calculatedBoost(find: FindReading): ValueMessage | null {
  const map = find("map");
  const baro = find("baro");
  if (!map || !baro || map.ecu !== baro.ecu) return null;
  // The older input decides the age, so boost turns stale as soon as either input does.
  return { ...map, value: map.value - baro.value, received: Math.min(map.received, baro.received) };
}

function lookUp(key: string, find: FindReading): ValueMessage | null {
  if (key === "boost") return calculatedBoost(find);
  const reading = find(key);
  if (reading || key !== "relative_pedal") return reading;
  for (const fallback of PEDAL_FALLBACKS) {
    const found = find(fallback);
    if (found) return found;
  }
  return null;
}

export function widgetReading(key: string, find: FindReading, units: DisplayUnits): ValueMessage | null {
  const reading = lookUp(key, find);
  if (!reading) return null;
  if (key === "speed") {
    const value = reading.value * speedFactor(units.speedUnit);
    return { ...reading, value, unit: units.speedUnit };
  }
  if (reading.unit === "°C") {
    const unit = units.temperatureUnit;
    return { ...reading, value: celsiusTo(unit, reading.value), unit };
  }
  return reading;
}
