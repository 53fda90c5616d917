// The reading a dashboard card shows: the store's, else the first of the catalogue's stand-ins,
// in the units chosen. Returns copies; the store's messages are never changed.
import { catalogueEntry } from "../kit/reading-catalogue";
import type { ValueMessage } from "../protocol/messages";
import { type DisplayUnits, shownReading } from "../kit/units";

export type { DisplayUnits } from "../kit/units";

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
  return reading ? shownReading(reading, units) : null;
}
