// Dashboard preferences: which widgets are shown, the units, and per-widget style and size.
// Each entry is read and validated on its own; anything unusable silently falls back to its
// default.

import {
  WIDGET_SPECS,
  DEFAULT_KEYS,
  allowsStyle,
  isWidgetKey,
  isWidgetSize,
  type WidgetSize,
  type WidgetSpec,
  type WidgetStyle,
} from "./widget-specs";
import { type KeyValueStore, readText as readStored, writeText } from "../kit/local-store";
import {
  CATALOGUE_UNITS,
  type DisplayUnits,
  UNIT_KIND_NAMES,
  type UnitField,
  type UnitKind,
  type UnitOf,
  unitChoices,
  unitField,
} from "../kit/units";

// Each unit kind's choice is kept under "zelk-obd-<kind>-unit"; files already stored rely on these keys.
export function unitStoreKey(kind: UnitKind): string {
  return `zelk-obd-${kind}-unit`;
}

export const STORE_KEYS = {
  widgets: "zelk-obd-widgets",
  ...(Object.fromEntries(UNIT_KIND_NAMES.map((kind) => [unitField(kind), unitStoreKey(kind)])) as Record<
    UnitField,
    string
  >),
  styles: "zelk-obd-widget-styles",
  sizes: "zelk-obd-widget-sizes",
} as const;

// The local store as the preferences see it; every call may throw.
export type PreferenceStore = KeyValueStore;

export type DashboardPreferences = { -readonly [F in keyof DisplayUnits]: DisplayUnits[F] } & {
  // Insertion order is the order keys entered the selection; cards still follow the widget list's order.
  selected: Set<string>;
  styles: Map<string, WidgetStyle>;
  sizes: Map<string, WidgetSize>;
  // Unit entries the store refused to read: a choice holds for the run but is not written over them.
  lockedUnits: Set<string>;
};

export function defaultPreferences(): DashboardPreferences {
  return {
    selected: new Set(DEFAULT_KEYS),
    ...CATALOGUE_UNITS,
    styles: new Map(),
    sizes: new Map(),
    lockedUnits: new Set(),
  };
}

// An entry the store refused to read counts as missing.
function readText(store: PreferenceStore, key: string): string | null {
  const read = readStored(store, key);
  return read.kind === "text" ? read.text : null;
}

// A missing entry parses as `missing`; text that is not JSON as undefined.
function readJson(store: PreferenceStore, key: string, missing: unknown): unknown {
  const text = readText(store, key);
  if (text === null) return missing;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function loadSelection(store: PreferenceStore): Set<string> {
  const parsed = readJson(store, STORE_KEYS.widgets, null);
  if (!Array.isArray(parsed)) return new Set(DEFAULT_KEYS);
  return new Set(parsed.filter(isWidgetKey));
}

function loadChoices<T>(
  store: PreferenceStore,
  key: string,
  accept: (spec: WidgetSpec, value: unknown) => value is T,
): Map<string, T> {
  const parsed = readJson(store, key, {});
  const chosen = new Map<string, T>();
  if (typeof parsed !== "object" || parsed === null) return chosen;
  const record = parsed as Record<string, unknown>;
  for (const spec of WIDGET_SPECS) {
    if (!Object.hasOwn(record, spec.key)) continue;
    const value = record[spec.key];
    if (accept(spec, value)) chosen.set(spec.key, value);
  }
  return chosen;
}

// One of the kind's choices, else the first; an entry the store refused to read is noted in `locked`.
function loadUnit<K extends UnitKind>(store: PreferenceStore, kind: K, locked: Set<string>): UnitOf<K> {
  const key = unitStoreKey(kind);
  const read = readStored(store, key);
  if (read.kind === "unreadable") locked.add(key);
  const text = read.kind === "text" ? read.text : null;
  const choices = unitChoices(kind);
  return choices.find((choice) => choice === text) ?? choices[0]!;
}

export function loadPreferences(store: PreferenceStore): DashboardPreferences {
  const lockedUnits = new Set<string>();
  const units = Object.fromEntries(
    UNIT_KIND_NAMES.map((kind) => [unitField(kind), loadUnit(store, kind, lockedUnits)]),
  ) as unknown as DisplayUnits;
  return {
    selected: loadSelection(store),
    ...units,
    lockedUnits,
    styles: loadChoices(store, STORE_KEYS.styles, allowsStyle),
    sizes: loadChoices(store, STORE_KEYS.sizes, (_spec, value): value is WidgetSize => isWidgetSize(value)),
  };
}

export function effectiveStyle(prefs: DashboardPreferences, spec: WidgetSpec): WidgetStyle {
  return prefs.styles.get(spec.key) ?? spec.defaultStyle;
}

export function effectiveSize(prefs: DashboardPreferences, spec: WidgetSpec): WidgetSize {
  return prefs.sizes.get(spec.key) ?? spec.defaultSize;
}

// Selected widgets in list order, whatever order they were chosen in; the active vehicle's own
// readings (`custom`) after them.
export function selectedSpecs(prefs: DashboardPreferences, custom: readonly WidgetSpec[] = []): WidgetSpec[] {
  return [...WIDGET_SPECS, ...custom].filter((spec) => prefs.selected.has(spec.key));
}

function write(store: PreferenceStore, key: string, value: string): boolean {
  return writeText(store, key, value) === null;
}

export function saveSelection(store: PreferenceStore, prefs: DashboardPreferences): boolean {
  return write(store, STORE_KEYS.widgets, JSON.stringify([...prefs.selected]));
}

// A unit save is false, writing nothing, when its stored entry could not be read.
export function saveUnit(store: PreferenceStore, prefs: DashboardPreferences, kind: UnitKind): boolean {
  const key = unitStoreKey(kind);
  return !prefs.lockedUnits.has(key) && write(store, key, prefs[unitField(kind)]);
}

export function saveStyles(store: PreferenceStore, prefs: DashboardPreferences): boolean {
  return write(store, STORE_KEYS.styles, JSON.stringify(Object.fromEntries(prefs.styles)));
}

export function saveSizes(store: PreferenceStore, prefs: DashboardPreferences): boolean {
  return write(store, STORE_KEYS.sizes, JSON.stringify(Object.fromEntries(prefs.sizes)));
}

// Drops the chosen maps from the store; a failure here is of no consequence.
export function forgetChoices(store: PreferenceStore): void {
  for (const key of [STORE_KEYS.sizes, STORE_KEYS.styles]) {
    try {
      store.removeItem(key);
    } catch {
      // The in-memory maps are already empty; the stale entries are validated on the next load.
    }
  }
}
