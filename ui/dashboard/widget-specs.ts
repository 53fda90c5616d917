// The dashboard's widgets: one per reading of the catalogue, in its order, with the card's looks.
import { type CatalogueEntry, customEntry, READING_CATALOGUE, type ReadingRange } from "../kit/reading-catalogue";
import { type CustomReading, isCustomKey } from "../protocol/custom-readings";
import { isPriorityKey } from "../protocol/readings";

export type WidgetStyle = "dial" | "bar" | "digital";
export type WidgetSize = "1x1" | "1x2" | "2x2" | "3x2" | "3x3";

export const STYLE_ORDER: readonly WidgetStyle[] = ["dial", "bar", "digital"];
export const STYLE_NAMES: Readonly<Record<WidgetStyle, string>> = {
  dial: "Needle dial",
  bar: "Bar meter",
  digital: "Digital",
};
export const SIZES: readonly WidgetSize[] = ["1x1", "1x2", "2x2", "3x2", "3x3"];

export type WidgetRange = ReadingRange;

export interface WidgetSpec extends CatalogueEntry {
  readonly isDefault: boolean;
  readonly styles: readonly WidgetStyle[];
  readonly defaultStyle: WidgetStyle;
  readonly defaultSize: WidgetSize;
}

const ALL_STYLES = STYLE_ORDER;
const DIGITAL_ONLY: readonly WidgetStyle[] = ["digital"];

// The first 14 readings of the catalogue are shown when nothing is stored.
const DEFAULT_COUNT = 14;

const LARGE_DIALS = new Set(["rpm", "speed", "fuel", "voltage", "coolant", "oil"]);
const BARS = new Set(["throttle", "load", "relative_pedal"]);

function specOf(entry: CatalogueEntry, index: number): WidgetSpec {
  const { key } = entry;
  return {
    ...entry,
    isDefault: index < DEFAULT_COUNT,
    styles: entry.range ? ALL_STYLES : DIGITAL_ONLY,
    defaultStyle: LARGE_DIALS.has(key) ? "dial" : BARS.has(key) ? "bar" : "digital",
    defaultSize: LARGE_DIALS.has(key) ? "2x2" : "1x1",
  };
}

export const WIDGET_SPECS: readonly WidgetSpec[] = READING_CATALOGUE.map(specOf);

const BY_KEY = new Map(WIDGET_SPECS.map((spec) => [spec.key, spec]));

export const DEFAULT_KEYS: readonly string[] = WIDGET_SPECS.filter((s) => s.isDefault).map((s) => s.key);

export function widgetSpec(key: string): WidgetSpec | undefined {
  return BY_KEY.get(key);
}

// A custom reading's key is a widget's too: its card and alarm outlive a vehicle chosen again.
export function isWidgetKey(key: unknown): key is string {
  return typeof key === "string" && (BY_KEY.has(key) || isCustomKey(key));
}

// The card of a vehicle's own reading: a number unless the driver picks a scale.
export function customSpec(reading: CustomReading): WidgetSpec {
  return { ...customEntry(reading), isDefault: false, styles: ALL_STYLES, defaultStyle: "digital", defaultSize: "1x1" };
}

export function isDrivingKey(key: string): boolean {
  return isPriorityKey(key);
}

export function isWidgetSize(value: unknown): value is WidgetSize {
  return typeof value === "string" && (SIZES as readonly string[]).includes(value);
}

export function allowsStyle(spec: WidgetSpec, value: unknown): value is WidgetStyle {
  return typeof value === "string" && (spec.styles as readonly string[]).includes(value);
}
