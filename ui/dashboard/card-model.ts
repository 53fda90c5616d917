// Everything one dashboard card shows, computed from the preferences and the live data.
import { clampFraction, formatHex } from "../protocol/format";
import type { ValueMessage } from "../protocol/messages";
import type { AlarmLevel } from "./alarm-state";
import { isDrivingKey, type WidgetRange, type WidgetSize, type WidgetSpec, type WidgetStyle } from "./widget-specs";
import type { DrivingMaxima } from "./driving-range";
import { effectiveSize, effectiveStyle, type DashboardPreferences } from "./preferences";
import { type DisplayUnits, speedFactor, toShown, unitMapping } from "../kit/units";
import { widgetReading, type FindReading } from "./widget-reading";

export interface LiveView {
  readonly find: FindReading;
  isStale(reading: ValueMessage): boolean;
  readonly paused: boolean;
  // The readings come from a recording that plays: never called live.
  readonly replay: boolean;
  ageSeconds(t: number): number;
}

export type BadgeTone = "muted" | "accent" | "error";

export interface Badge {
  readonly text: string;
  readonly tone: BadgeTone;
}

export interface CardModel {
  readonly spec: WidgetSpec;
  readonly style: WidgetStyle;
  readonly size: WidgetSize;
  readonly cols: number;
  readonly rows: number;
  readonly driving: boolean;
  readonly reading: ValueMessage | null;
  readonly stale: boolean;
  readonly paused: boolean;
  readonly replay: boolean;
  readonly badge: Badge;
  // "clear" unless a threshold was crossed and the reading is still fresh.
  readonly alarm: AlarmLevel;
  readonly meta: string;
  readonly unitLabel: string;
  // In the widget's own unit (speed already in the selected unit).
  readonly range: WidgetRange;
  // In display units: temperatures converted to the selected unit.
  readonly displayRange: WidgetRange;
  readonly fraction: number;
  readonly tickLabels: readonly string[];
}

const FUEL_TICKS = ["E", "¼", "½", "¾", "F"];
const UNRANGED: WidgetRange = { low: 0, high: 100 };

export function cardBadge(
  reading: ValueMessage | null,
  stale: boolean,
  paused: boolean,
  alarm: AlarmLevel = "clear",
  replay = false,
): Badge {
  if (!reading) return { text: "NO DATA", tone: "muted" };
  if (stale) return { text: "STALE", tone: "muted" };
  if (alarm !== "clear") return { text: alarm === "high" ? "HIGH" : "LOW", tone: "error" };
  if (paused) return { text: "HELD", tone: "accent" };
  return replay ? { text: "REPLAY", tone: "accent" } : { text: "LIVE", tone: "accent" };
}

export function metaLine(spec: WidgetSpec, reading: ValueMessage | null, ageSeconds: (t: number) => number): string {
  if (!reading) return spec.note || "Waiting for vehicle data";
  const line = `ECU ${formatHex(reading.ecu, 3)} · ${ageSeconds(reading.received)}s ago`;
  return reading.derived ? `${line} · Calculated` : line;
}

export function widgetRange(spec: WidgetSpec, prefs: DashboardPreferences, maxima: DrivingMaxima): WidgetRange {
  if (spec.key === "rpm") return { low: 0, high: maxima.rpmMax };
  if (spec.key === "speed") {
    return { low: 0, high: maxima.speedMaxKmh * speedFactor(prefs.speedUnit) };
  }
  return spec.range ?? UNRANGED;
}

// The unit the card shows: its reading's, else the catalogue's in the chosen units.
export function unitLabel(spec: WidgetSpec, prefs: DisplayUnits, shown: ValueMessage | null = null): string {
  if (shown && shown.key !== spec.key && shown.unit) return shown.unit;
  return unitMapping(spec.unit, prefs).unit;
}

// A scale in the chosen units; speed's is already there (its ceiling comes from the profile).
function displayRangeOf(spec: WidgetSpec, range: WidgetRange, prefs: DisplayUnits): WidgetRange {
  const mapping = unitMapping(spec.unit, prefs);
  if (spec.key === "speed" || mapping.reciprocal) return range;
  return { low: toShown(mapping, range.low), high: toShown(mapping, range.high) };
}

export function dialTickLabels(spec: WidgetSpec, range: WidgetRange): string[] {
  if (spec.key === "fuel") return FUEL_TICKS;
  return [range.low, (range.low + range.high) / 2, range.high].map(String);
}

function sizeSpan(size: WidgetSize): [number, number] {
  const [cols = "1", rows = "1"] = size.split("x");
  return [Number(cols), Number(rows)];
}

export function cardModel(
  spec: WidgetSpec,
  prefs: DashboardPreferences,
  maxima: DrivingMaxima,
  live: LiveView,
  alarmLevel: (hasReading: boolean, stale: boolean) => AlarmLevel = () => "clear",
): CardModel {
  const size = effectiveSize(prefs, spec);
  const [cols, rows] = sizeSpan(size);
  const reading = widgetReading(spec.key, live.find, prefs);
  const stale = reading !== null && live.isStale(reading);
  const alarm = alarmLevel(reading !== null, stale);
  const range = widgetRange(spec, prefs, maxima);
  const displayRange = displayRangeOf(spec, range, prefs);
  return {
    spec,
    style: effectiveStyle(prefs, spec),
    size,
    cols,
    rows,
    driving: isDrivingKey(spec.key),
    reading,
    stale,
    paused: live.paused,
    replay: live.replay,
    badge: cardBadge(reading, stale, live.paused, alarm, live.replay),
    alarm,
    meta: metaLine(spec, reading, live.ageSeconds),
    unitLabel: unitLabel(spec, prefs, reading),
    range,
    displayRange,
    fraction: reading ? clampFraction(reading.value, displayRange.low, displayRange.high) : 0,
    tickLabels: dialTickLabels(spec, range),
  };
}
