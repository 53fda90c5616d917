// The fixed list of dashboard widgets, in display order.
import { DEFAULT_LIMITS } from "../kit/feature";

export type WidgetStyle = "dial" | "bar" | "digital";
export type WidgetSize = "1x1" | "1x2" | "2x2" | "3x2" | "3x3";

export const STYLE_ORDER: readonly WidgetStyle[] = ["dial", "bar", "digital"];
export const STYLE_NAMES: Readonly<Record<WidgetStyle, string>> = {
  dial: "Needle dial",
  bar: "Bar meter",
  digital: "Digital",
};
export const SIZES: readonly WidgetSize[] = ["1x1", "1x2", "2x2", "3x2", "3x3"];

export interface WidgetRange {
  readonly low: number;
  readonly high: number;
}

export interface WidgetSpec {
  readonly key: string;
  readonly label: string;
  readonly unit: string;
  readonly note: string;
  readonly isDefault: boolean;
  readonly styles: readonly WidgetStyle[];
  readonly defaultStyle: WidgetStyle;
  readonly defaultSize: WidgetSize;
  // null: digital only; rpm and speed take their range from the driving maxima instead.
  readonly range: WidgetRange | null;
}

const ALL_STYLES = STYLE_ORDER;
const DIGITAL_ONLY: readonly WidgetStyle[] = ["digital"];

type Row = [key: string, label: string, unit: string, note: string, range: [number, number] | null];

// Rows 1-14 are shown when nothing is stored.
const DEFAULT_COUNT = 14;
const FIRMWARE = "Requires additional firmware decoding";
const ROWS: readonly Row[] = [
  ["rpm", "Engine speed", "rpm", "", [0, DEFAULT_LIMITS.rpmMax]],
  ["speed", "Vehicle speed", "km/h", "", [0, DEFAULT_LIMITS.speedMax]],
  ["fuel", "Fuel level", "%", "", [0, 100]],
  ["voltage", "ECU voltage", "V", "", [0, 18]],
  ["coolant", "Coolant temperature", "°C", "", [-40, 150]],
  ["oil", "Oil temperature", "°C", "", [-40, 160]],
  ["throttle", "Throttle position", "%", "", [0, 100]],
  ["load", "Engine load", "%", "", [0, 100]],
  ["intake", "Intake air temperature", "°C", "", [-40, 150]],
  ["ambient", "Ambient temperature", "°C", "", [-40, 100]],
  ["map", "Manifold pressure", "kPa", "", [0, 255]],
  ["maf", "Mass air flow", "g/s", "", [0, 655]],
  ["timing", "Timing advance", "°", "", [-64, 64]],
  ["baro", "Barometric pressure", "kPa", "", [0, 255]],
  ["relative_pedal", "Accelerator pedal", "%", "", [0, 100]],
  ["boost", "Calculated boost", "kPa", "Manifold minus barometric pressure", [-100, 250]],
  ["fuel_rate", "Fuel rate", "L/h", "", [0, 100]],
  ["fuel_pressure", "Fuel pressure", "kPa", "", [0, 765]],
  ["short_trim_1", "Short fuel trim · bank 1", "%", "", [-100, 100]],
  ["long_trim_1", "Long fuel trim · bank 1", "%", "", [-100, 100]],
  ["short_trim_2", "Short fuel trim · bank 2", "%", "", [-100, 100]],
  ["long_trim_2", "Long fuel trim · bank 2", "%", "", [-100, 100]],
  ["equivalence", "Commanded equivalence ratio", "λ", "", [0, 2]],
  ["dtc_count", "Stored fault count", "codes", "", null],
  ["gear", "Actual gear", "", "Requires gear PID decoding / vehicle support", null],
  ["actual_torque", "Actual engine torque", "%", FIRMWARE, [-125, 130]],
  ["requested_torque", "Requested engine torque", "%", FIRMWARE, [-125, 130]],
  ["oxygen", "Oxygen sensor / lambda", "", FIRMWARE, null],
  ["rail_pressure", "Fuel rail pressure", "kPa", FIRMWARE, [0, 655350]],
  ["exhaust_temp", "Exhaust temperature", "°C", FIRMWARE, [-40, 1200]],
  ["catalyst_temp", "Catalyst temperature", "°C", FIRMWARE, [-40, 1200]],
  ["dpf", "DPF differential pressure", "kPa", "Requires diesel-specific decoding", [0, 100]],
  ["odometer", "Odometer", "km", FIRMWARE, null],
];

const LARGE_DIALS = new Set(["rpm", "speed", "fuel", "voltage", "coolant", "oil"]);
const BARS = new Set(["throttle", "load", "relative_pedal"]);

function specOf([key, label, unit, note, range]: Row, index: number): WidgetSpec {
  return {
    key,
    label,
    unit,
    note,
    isDefault: index < DEFAULT_COUNT,
    styles: range ? ALL_STYLES : DIGITAL_ONLY,
    defaultStyle: LARGE_DIALS.has(key) ? "dial" : BARS.has(key) ? "bar" : "digital",
    defaultSize: LARGE_DIALS.has(key) ? "2x2" : "1x1",
    range: range ? { low: range[0], high: range[1] } : null,
  };
}

export const WIDGET_SPECS: readonly WidgetSpec[] = ROWS.map(specOf);

const BY_KEY = new Map(WIDGET_SPECS.map((spec) => [spec.key, spec]));

export const DEFAULT_KEYS: readonly string[] = WIDGET_SPECS.filter((s) => s.isDefault).map((s) => s.key);

export function widgetSpec(key: string): WidgetSpec | undefined {
  return BY_KEY.get(key);
}

export function isWidgetKey(key: unknown): key is string {
  return typeof key === "string" && BY_KEY.has(key);
}

export function isDrivingKey(key: string): boolean {
  return key === "rpm" || key === "speed";
}

export function isWidgetSize(value: unknown): value is WidgetSize {
  return typeof value === "string" && (SIZES as readonly string[]).includes(value);
}

export function allowsStyle(spec: WidgetSpec, value: unknown): value is WidgetStyle {
  return typeof value === "string" && (spec.styles as readonly string[]).includes(value);
}
