// Computes the derived readings of DERIVED_READINGS as their inputs arrive, per ECU: each new
// input recomputes the rows that take it, in table order, so a row may build on one above it.
import type { ValueMessage } from "./messages";
import {
  DERIVED_PID,
  DERIVED_READINGS,
  type DerivedContext,
  type DerivedFigure,
  type DerivedRow,
  inputsOf,
  isIntegral,
} from "./readings";

// Two arrivals of an integrated input further apart than this span a gap in the link (the
// priority readings' stale limit): nothing is assumed about the time between them.
export const INTEGRAL_GAP_MS = 5000;
const MS_PER_HOUR = 3_600_000;
// A derived reading has no range of its own; nothing on screen draws one from it.
const NO_RANGE = { min: -Number.MAX_VALUE, max: Number.MAX_VALUE };

const INPUT_KEYS: ReadonlySet<string> = new Set(DERIVED_READINGS.flatMap(inputsOf));
const TRIP_KEYS: ReadonlySet<string> = new Set(DERIVED_READINGS.filter(isIntegral).map((row) => row.key));
// Every derived reading that builds on a trip total, so a trip reset takes them too.
const TRIP_FAMILY: ReadonlySet<string> = new Set(
  DERIVED_READINGS.filter((row) => TRIP_KEYS.has(row.key) || inputsOf(row).some((k) => TRIP_KEYS.has(k))).map(
    (row) => row.key,
  ),
);

export const isTripKey = (key: string): boolean => TRIP_FAMILY.has(key);

interface Total {
  total: number;
  last: ValueMessage | null;
}

// What one input changed: readings to store (fresh messages) and keys (on that ECU) to drop.
export interface DerivedChange {
  readonly ecu: number;
  readonly set: readonly ValueMessage[];
  readonly removed: readonly string[];
}

const slot = (ecu: number, key: string): string => `${ecu}:${key}`;

export class DerivedReadings {
  // The latest input of every row, and every derived reading, by ECU and key.
  private readonly latest = new Map<string, ValueMessage>();
  private readonly totals = new Map<string, Total>();
  // The inputs each derived message was computed from: stale when one of them is.
  private readonly sources = new WeakMap<ValueMessage, readonly ValueMessage[]>();

  constructor(private readonly context: () => DerivedContext) {}

  // A device value was stored; null when it is the input of no derived reading.
  take(message: ValueMessage): DerivedChange | null {
    if (message.derived || !INPUT_KEYS.has(message.key)) return null;
    const { ecu } = message;
    this.latest.set(slot(ecu, message.key), message);
    const touched = new Set([message.key]);
    const set: ValueMessage[] = [];
    const removed: string[] = [];
    const context = this.context();
    const input = (key: string): ValueMessage | null => this.latest.get(slot(ecu, key)) ?? null;
    for (const row of DERIVED_READINGS) {
      if (!inputsOf(row).some((key) => touched.has(key))) continue;
      const figure = isIntegral(row)
        ? this.integrate(ecu, row.key, input(row.integrates))
        : row.formula(input, context);
      touched.add(row.key);
      if (figure) {
        const reading = derivedMessage(ecu, row, figure);
        this.sources.set(reading, figure.from);
        this.latest.set(slot(ecu, row.key), reading);
        set.push(reading);
      } else if (this.latest.delete(slot(ecu, row.key))) {
        removed.push(row.key);
      }
    }
    return { ecu, set, removed };
  }

  sourcesOf(reading: ValueMessage): readonly ValueMessage[] {
    return this.sources.get(reading) ?? [];
  }

  private integrate(ecu: number, key: string, input: ValueMessage | null): DerivedFigure | null {
    const id = slot(ecu, key);
    let total = this.totals.get(id);
    if (!total) {
      total = { total: 0, last: null };
      this.totals.set(id, total);
    }
    const last = total.last;
    total.last = input;
    if (!input) return null;
    const dt = last ? input.received - last.received : 0;
    if (last && dt > 0 && dt <= INTEGRAL_GAP_MS) total.total += (((last.value + input.value) / 2) * dt) / MS_PER_HOUR;
    return { value: total.total, from: [input] };
  }

  // The trip starts again from nothing.
  resetTrip(): void {
    this.totals.clear();
    for (const id of [...this.latest.keys()]) {
      if (isTripKey(id.slice(id.indexOf(":") + 1))) this.latest.delete(id);
    }
  }

  // The live data went; the trip's totals stay unless `keepTrip` is false, but no time passes
  // between the last input before and the first after.
  clear(keepTrip: boolean): void {
    this.latest.clear();
    if (!keepTrip) this.totals.clear();
    for (const total of this.totals.values()) total.last = null;
  }
}

function derivedMessage(ecu: number, row: DerivedRow, figure: DerivedFigure): ValueMessage {
  // Stamped with its newest input.
  let newest = figure.from[0]!;
  for (const input of figure.from) if (input.received > newest.received) newest = input;
  return {
    v: 1,
    type: "value",
    ts_ms: newest.ts_ms,
    ecu,
    pid: DERIVED_PID,
    key: row.key,
    name: row.key,
    unit: row.unit,
    value: figure.value,
    ...NO_RANGE,
    received: newest.received,
    derived: true,
  };
}
