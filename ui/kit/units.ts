import type { ValueMessage } from "../protocol/messages";

// The units a driver chooses, and the conversions from the units readings are kept in (the
// catalogue's) to the chosen ones. Figures are stored, recorded and compared in the catalogue's
// units; only what is shown is converted.

// A figure as shown = its figure in the catalogue unit × scale + offset; for a reciprocal
// mapping (distance per fuel against fuel per distance) = scale ÷ the figure.
export interface UnitMapping {
  readonly unit: string;
  readonly scale: number;
  readonly offset: number;
  readonly reciprocal: boolean;
}

const linear = (unit: string, scale = 1, offset = 0): UnitMapping => ({ unit, scale, offset, reciprocal: false });
const reciprocal = (unit: string, scale: number): UnitMapping => ({ unit, scale, offset: 0, reciprocal: true });

const KM_PER_MILE = 1.609344;
const LITRES_PER_US_GALLON = 3.785411784;
const LITRES_PER_UK_GALLON = 4.54609;
const PSI_PER_KPA = 0.1450377377;

// One choice: its label in the settings and, by each catalogue unit the choice covers, what a
// figure kept in that unit is shown as.
interface UnitChoiceRow {
  readonly label: string;
  readonly shown: Readonly<Record<string, UnitMapping>>;
}

interface UnitKindRow {
  readonly title: string;
  // The first choice is the catalogue's own unit and the default.
  readonly choices: Readonly<Record<string, UnitChoiceRow>>;
}

// Every kind of unit a driver chooses; a new kind is a new row. The settings, the stored
// preference and the conversions all follow this table.
export const UNIT_KINDS = {
  speed: {
    title: "Speed",
    choices: {
      "km/h": { label: "km/h (kph)", shown: { "km/h": linear("km/h"), km: linear("km") } },
      mph: { label: "mph", shown: { "km/h": linear("mph", 1 / KM_PER_MILE), km: linear("mi", 1 / KM_PER_MILE) } },
    },
  },
  temperature: {
    title: "Temperature",
    choices: {
      "°C": { label: "°C (Celsius)", shown: { "°C": linear("°C") } },
      "°F": { label: "°F (Fahrenheit)", shown: { "°C": linear("°F", 9 / 5, 32) } },
    },
  },
  pressure: {
    title: "Pressure",
    choices: {
      kPa: { label: "kPa", shown: { kPa: linear("kPa") } },
      bar: { label: "bar", shown: { kPa: linear("bar", 0.01) } },
      psi: { label: "psi", shown: { kPa: linear("psi", PSI_PER_KPA) } },
    },
  },
  // From L/100 km: km/L = 100 ÷ x; mpg = 100 km in miles × litres per gallon ÷ x.
  economy: {
    title: "Economy",
    choices: {
      "L/100 km": { label: "L/100 km", shown: { "L/100 km": linear("L/100 km") } },
      "km/L": { label: "km/L", shown: { "L/100 km": reciprocal("km/L", 100) } },
      "mpg US": {
        label: "mpg (US)",
        shown: { "L/100 km": reciprocal("mpg US", (100 / KM_PER_MILE) * LITRES_PER_US_GALLON) },
      },
      "mpg UK": {
        label: "mpg (UK)",
        shown: { "L/100 km": reciprocal("mpg UK", (100 / KM_PER_MILE) * LITRES_PER_UK_GALLON) },
      },
    },
  },
} as const satisfies Readonly<Record<string, UnitKindRow>>;

export type UnitKind = keyof typeof UNIT_KINDS;
export type UnitOf<K extends UnitKind> = keyof (typeof UNIT_KINDS)[K]["choices"] & string;
export type SpeedUnit = UnitOf<"speed">;
export type TemperatureUnit = UnitOf<"temperature">;
export type PressureUnit = UnitOf<"pressure">;
export type EconomyUnit = UnitOf<"economy">;

// The field of `DisplayUnits` that holds a kind's choice.
export type UnitField<K extends UnitKind = UnitKind> = `${K}Unit`;

export type DisplayUnits = { readonly [K in UnitKind as UnitField<K>]: UnitOf<K> };

export const UNIT_KIND_NAMES = Object.keys(UNIT_KINDS) as readonly UnitKind[];

export function unitField<K extends UnitKind>(kind: K): UnitField<K> {
  return `${kind}Unit`;
}

// A kind's choices in the order the settings offer them; the first is the default.
export function unitChoices<K extends UnitKind>(kind: K): readonly UnitOf<K>[] {
  return Object.keys(UNIT_KINDS[kind].choices) as UnitOf<K>[];
}

// Own entries only: a unit a device sends may be any text, "constructor" among them.
function own<T>(record: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

function choiceRow(kind: UnitKind, unit: string): UnitChoiceRow | undefined {
  return own<UnitChoiceRow>(UNIT_KINDS[kind].choices, unit);
}

export function unitLabel(kind: UnitKind, unit: string): string {
  return choiceRow(kind, unit)?.label ?? unit;
}

// The units the catalogue is written in; stored thresholds use them whatever is shown.
export const CATALOGUE_UNITS = Object.fromEntries(
  UNIT_KIND_NAMES.map((kind) => [unitField(kind), unitChoices(kind)[0]]),
) as unknown as DisplayUnits;

// By the unit a figure is kept in, so a shown figure and a card's reading always agree.
export function unitMapping(catalogueUnit: string, units: DisplayUnits): UnitMapping {
  for (const kind of UNIT_KIND_NAMES) {
    const row = choiceRow(kind, units[unitField(kind)]);
    const mapping = row && own(row.shown, catalogueUnit);
    if (mapping) return mapping;
  }
  return linear(catalogueUnit);
}

export function speedFactor(unit: SpeedUnit): number {
  return UNIT_KINDS.speed.choices[unit].shown["km/h"].scale;
}

export function toShown(mapping: UnitMapping, x: number): number {
  if (mapping.reciprocal) return x > 0 ? mapping.scale / x : Number.NaN;
  return x * mapping.scale + mapping.offset;
}

export function fromShown(mapping: UnitMapping, x: number): number {
  if (mapping.reciprocal) return x > 0 ? mapping.scale / x : Number.NaN;
  return (x - mapping.offset) / mapping.scale;
}

// A difference (a hysteresis band) has no offset; a reciprocal unit has no constant one.
export function spanToShown(mapping: UnitMapping, span: number): number {
  return mapping.reciprocal ? Number.NaN : span * mapping.scale;
}

export function spanFromShown(mapping: UnitMapping, span: number): number {
  return mapping.reciprocal ? Number.NaN : span / mapping.scale;
}

// A reading in the chosen units, by the unit it came in, so a device's own unit is kept where no
// choice covers it. A copy when converted; the store's message is never changed.
export function shownReading(reading: ValueMessage, units: DisplayUnits): ValueMessage {
  const mapping = unitMapping(reading.unit, units);
  if (mapping.unit === reading.unit && mapping.scale === 1 && mapping.offset === 0) return reading;
  return { ...reading, value: toShown(mapping, reading.value), unit: mapping.unit };
}
