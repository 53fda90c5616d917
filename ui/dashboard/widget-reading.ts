// The reading a dashboard card shows: the store's, else the first of the catalogue's stand-ins,
// in the units chosen. Returns copies; the store's messages are never changed.
import { catalogueEntry } from "../kit/reading-catalogue";
import type { ValueMessage } from "../protocol/messages";
import { celsiusTo, speedFactor, type DisplayUnits } from "./units";

export type { DisplayUnits } from "./units";

export type FindReading = (key: string) => ValueMessage | null;

function lookUp(key: string, find: FindReading): ValueMessage | null {
  const reading = find(key);
  if (reading) return reading;
  for (const fallback of catalogueEntry(key)?.fallbacks ?? []) {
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
