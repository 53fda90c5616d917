// Per-widget alarm thresholds as the local store keeps them: one JSON object from widget key to
// {low, high, band}, each figure in the widget's catalogue unit (km/h, °C, …) so a threshold
// keeps its meaning when the shown unit changes. Each entry is checked on its own; one that
// cannot be used is left out of the alarms and written back exactly as it was found.
import { type KeyValueStore, readJson, writeText } from "../kit/local-store";
import { isWidgetKey } from "./widget-specs";

export const ALARMS_STORE_KEY = "zelk-obd-widget-alarms";

// A widget alarms above `high` or below `low`, and clears once the reading is back inside by
// `band`. Either bound may be absent, not both.
export interface Threshold {
  readonly low: number | null;
  readonly high: number | null;
  readonly band: number;
}

export interface AlarmPreferences {
  readonly thresholds: Map<string, Threshold>;
  // Entries this version cannot use, by key, as they were stored.
  readonly kept: Map<string, unknown>;
  // False when the stored value as a whole could not be read: then it is never written.
  readonly writable: boolean;
}

// Text a driver might type, with room to spare; anything beyond is refused as unusable.
const MAX_MAGNITUDE = 1e9;

function isFigure(x: unknown): x is number {
  return typeof x === "number" && Number.isFinite(x) && Math.abs(x) <= MAX_MAGNITUDE;
}

function bound(x: unknown): number | null | undefined {
  if (x === undefined || x === null) return null;
  return isFigure(x) ? x : undefined;
}

// The threshold a stored (or entered) entry describes, or null when it cannot be used.
export function parseThreshold(entry: unknown): Threshold | null {
  if (typeof entry !== "object" || entry === null || Array.isArray(entry)) return null;
  const record = entry as Record<string, unknown>;
  const low = bound(record.low);
  const high = bound(record.high);
  const band = record.band === undefined ? 0 : record.band;
  if (low === undefined || high === undefined || !isFigure(band) || band < 0) return null;
  if (low === null && high === null) return null;
  if (low !== null && high !== null && low >= high) return null;
  return { low, high, band };
}

export function loadAlarms(store: KeyValueStore): AlarmPreferences {
  const read = readJson(store, ALARMS_STORE_KEY);
  const thresholds = new Map<string, Threshold>();
  const kept = new Map<string, unknown>();
  if (read.kind === "absent") return { thresholds, kept, writable: true };
  const value = read.kind === "json" ? read.value : undefined;
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return { thresholds, kept, writable: false };
  }
  for (const [key, entry] of Object.entries(value as Record<string, unknown>)) {
    const threshold = isWidgetKey(key) ? parseThreshold(entry) : null;
    if (threshold) thresholds.set(key, threshold);
    else kept.set(key, entry);
  }
  return { thresholds, kept, writable: true };
}

function storedForm(threshold: Threshold): Record<string, number> {
  const entry: Record<string, number> = {};
  if (threshold.low !== null) entry.low = threshold.low;
  if (threshold.high !== null) entry.high = threshold.high;
  entry.band = threshold.band;
  return entry;
}

// The kept entries go back unchanged, beside the ones in use. False when the write failed.
export function saveAlarms(store: KeyValueStore, prefs: AlarmPreferences): boolean {
  if (!prefs.writable) return false;
  const stored: Record<string, unknown> = Object.fromEntries(prefs.kept);
  for (const [key, threshold] of prefs.thresholds) stored[key] = storedForm(threshold);
  return writeText(store, ALARMS_STORE_KEY, JSON.stringify(stored)) === null;
}

// Whether the driver may change this widget's alarm: not while its stored entry is one this
// version cannot read, which a change would overwrite.
export function alarmEditable(prefs: AlarmPreferences, key: string): boolean {
  return prefs.writable && !prefs.kept.has(key);
}
