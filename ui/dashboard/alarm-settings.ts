// A widget's alarm in the settings dialog: its two bounds and the hysteresis band, entered and
// shown in the widget's chosen unit, kept in its catalogue unit.
import { html } from "../kit/dom";
import { parseThreshold, type Threshold } from "./alarm-thresholds";
import {
  CATALOGUE_UNITS,
  type DisplayUnits,
  fromShown,
  spanFromShown,
  spanToShown,
  toShown,
  unitMapping,
  type UnitMapping,
} from "../kit/units";
import type { WidgetSpec } from "./widget-specs";

export type AlarmField = "low" | "high" | "band";

// The unit an alarm is entered in: the chosen one, unless it runs the other way round (mpg
// against L/100 km), where "above" would turn into "below": then the catalogue's.
export function alarmMapping(spec: WidgetSpec, units: DisplayUnits): UnitMapping {
  const chosen = unitMapping(spec.unit, units);
  return chosen.reciprocal ? unitMapping(spec.unit, CATALOGUE_UNITS) : chosen;
}

export const ALARM_FIELDS: readonly { field: AlarmField; text: string }[] = [
  { field: "low", text: "Below" },
  { field: "high", text: "Above" },
  { field: "band", text: "Band" },
];

export function isAlarmField(field: string | undefined): field is AlarmField {
  return ALARM_FIELDS.some((entry) => entry.field === field);
}

export const ALARM_TEXTS = {
  locked: "The stored alarm for this widget could not be read; it is left as it is.",
  allLocked: "Stored alarms could not be read; they are left as they are.",
  notNumber: "Enter a number, or leave it empty.",
  order: "“Below” must be less than “Above”.",
  band: "The band cannot be negative.",
} as const;

export interface AlarmGroupState {
  readonly threshold: Threshold | null;
  readonly editable: boolean;
  // Set when the stored value as a whole could not be read.
  readonly allLocked: boolean;
  // The last entry refused for this widget, shown until the next change.
  readonly problem: string;
}

// Enough digits to read back what was typed; float noise from a conversion is dropped.
function entryText(x: number): string {
  return String(Number(x.toFixed(4)));
}

function shownField(threshold: Threshold | null, field: AlarmField, mapping: UnitMapping): string {
  if (!threshold) return "";
  if (field === "band") return threshold.band === 0 ? "" : entryText(spanToShown(mapping, threshold.band));
  const x = threshold[field];
  return x === null ? "" : entryText(toShown(mapping, x));
}

export function alarmGroup(spec: WidgetSpec, units: DisplayUnits, state: AlarmGroupState): HTMLElement {
  const group = html("div", "choice-group choice-alarm");
  group.setAttribute("role", "group");
  group.setAttribute("aria-label", `${spec.label} alarm`);
  const mapping = alarmMapping(spec, units);
  const unit = mapping.unit;
  html("span", "choice-caption", group, unit ? `Alarm · ${unit}` : "Alarm");
  const disabled = !state.editable;
  for (const { field, text } of ALARM_FIELDS) {
    const label = html("label", "alarm-field", group);
    html("span", "alarm-field-name", label, text);
    const input = html("input", "alarm-input", label);
    input.type = "number";
    input.step = "any";
    input.dataset.field = field;
    input.value = shownField(state.threshold, field, mapping);
    input.disabled = disabled;
  }
  const note = state.allLocked ? ALARM_TEXTS.allLocked : state.editable ? state.problem : ALARM_TEXTS.locked;
  const line = html("small", "alarm-note", group, note);
  line.setAttribute("aria-live", "polite");
  return group;
}

export type AlarmEntry = { kind: "set"; threshold: Threshold | null } | { kind: "refused"; problem: string };

// The threshold after one field was changed to `text` (in the shown unit); the other fields
// keep their stored figures, so nothing drifts through a round trip of conversions.
export function changedThreshold(
  spec: WidgetSpec,
  units: DisplayUnits,
  current: Threshold | null,
  field: AlarmField,
  text: string,
): AlarmEntry {
  const trimmed = text.trim();
  const shown = trimmed === "" ? null : Number(trimmed);
  if (shown !== null && !Number.isFinite(shown)) return { kind: "refused", problem: ALARM_TEXTS.notNumber };
  const mapping = alarmMapping(spec, units);
  const next = {
    low: current?.low ?? null,
    high: current?.high ?? null,
    band: current?.band ?? 0,
  };
  if (field === "band") next.band = shown === null ? 0 : spanFromShown(mapping, shown);
  else next[field] = shown === null ? null : fromShown(mapping, shown);
  if (next.band < 0) return { kind: "refused", problem: ALARM_TEXTS.band };
  if (next.low === null && next.high === null) return { kind: "set", threshold: null };
  if (next.low !== null && next.high !== null && next.low >= next.high) {
    return { kind: "refused", problem: ALARM_TEXTS.order };
  }
  const threshold = parseThreshold(next);
  return threshold ? { kind: "set", threshold } : { kind: "refused", problem: ALARM_TEXTS.notNumber };
}
