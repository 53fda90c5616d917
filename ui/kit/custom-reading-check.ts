// A driver's own reading as typed in the vehicle's form, checked field by field: the first
// fault comes back with the field it belongs to and a sentence for it, so nothing half-right is
// saved. The same rules hold a stored or imported profile's readings.
import {
  type CustomReading,
  customFigure,
  DEFAULT_CUSTOM_PERIOD_MS,
  isCustomRequest,
  REQUEST_HEADER_MAX,
  REQUEST_HEADER_MIN,
} from "../protocol/custom-readings";
import type { FormulaFault } from "../protocol/formula";
import { parseFormula } from "../protocol/formula";

export const MAX_CUSTOM_READINGS = 16;
const MAX_NAME = 120;
const MAX_UNIT = 24;
const MAX_DECIMALS = 6;
const PERIOD_MIN_MS = 200;
const PERIOD_MAX_MS = 3_600_000;
const ID_FORM = /^[a-z0-9-]{1,40}$/;

export type CustomField = "name" | "unit" | "header" | "request" | "formula" | "min" | "max" | "decimals" | "period";

// What the form holds: the texts as typed.
export interface CustomReadingDraft {
  readonly name: string;
  readonly unit: string;
  readonly header: string;
  readonly request: string;
  readonly formula: string;
  readonly min: string;
  readonly max: string;
  readonly decimals: string;
  readonly period: string;
}

export type CustomCheck =
  | { readonly ok: true; readonly reading: CustomReading }
  | { readonly ok: false; readonly field: CustomField; readonly message: string };

export function formulaFaultText(fault: FormulaFault): string {
  switch (fault.kind) {
    case "empty":
      return "Enter a formula over the reply's bytes, such as A-40.";
    case "too-long":
      return `The formula is longer than ${fault.limit} characters.`;
    case "too-deep":
      return `The formula nests deeper than ${fault.limit} levels.`;
    case "unknown-name":
      return `Unknown variable ${fault.name}: the reply's bytes are A, B, C … and the functions signed, min, max and abs.`;
    case "bad-number":
      return `${fault.text} is too large a number for a formula.`;
    case "unexpected":
      return fault.text === ""
        ? "The formula ends too soon."
        : `The formula cannot read “${fault.text}” at character ${fault.at + 1}.`;
    case "bad-bit":
      return `${fault.text} is no bit test: write {A:3}, a byte and a bit from 0 to 7.`;
    case "arguments":
      return `${fault.name}() is given the wrong number of values.`;
    case "division-by-zero":
      return "The formula divides by zero.";
    case "missing-byte":
      return `The reply has ${fault.bytes} ${fault.bytes === 1 ? "byte" : "bytes"}: the formula reads ${fault.variable}, which is not in it.`;
    case "out-of-range":
      return "The formula's value is too large to show.";
  }
}

const fail = (field: CustomField, message: string): CustomCheck => ({ ok: false, field, message });

function number(text: string): number | null {
  const trimmed = text.trim();
  if (!/^-?\d+(\.\d+)?$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return Math.abs(value) <= 1e9 ? value : null;
}

// "7E1" or "7e1" to 0x7E1; the request "22 1154" to "221154".
export const headerOf = (text: string): number | null =>
  /^[0-9A-Fa-f]{3}$/.test(text.trim()) ? Number.parseInt(text.trim(), 16) : null;
export const requestOf = (text: string): string => text.replace(/\s+/g, "").toUpperCase();
// "221154" back to "22 1154" for the form.
export const requestText = (request: string): string => `${request.slice(0, 2)} ${request.slice(2)}`;

export function checkCustomReading(draft: CustomReadingDraft, id: string): CustomCheck {
  const name = draft.name.trim();
  if (name === "" || name.length > MAX_NAME) return fail("name", "Give the reading a name of up to 120 characters.");
  const unit = draft.unit.trim();
  if (unit.length > MAX_UNIT) return fail("unit", "The unit is at most 24 characters.");
  const header = headerOf(draft.header);
  if (header === null || header < REQUEST_HEADER_MIN || header > REQUEST_HEADER_MAX) {
    return fail("header", "The ECU is its request header, 7E0 to 7E7 (7E0 the engine, 7E1 the gearbox).");
  }
  const request = requestOf(draft.request);
  if (!isCustomRequest(request)) {
    return fail(
      "request",
      "The request is service 22 and a two-byte identifier (22 1154), or service 21 or 01 and one byte (21 01).",
    );
  }
  const parsed = parseFormula(draft.formula);
  if (!parsed.ok) return fail("formula", formulaFaultText(parsed.fault));
  const min = number(draft.min);
  if (min === null) return fail("min", "The minimum is a number.");
  const max = number(draft.max);
  if (max === null || max <= min) return fail("max", "The maximum is a number above the minimum.");
  const decimals = number(draft.decimals);
  if (decimals === null || !Number.isInteger(decimals) || decimals < 0 || decimals > MAX_DECIMALS) {
    return fail("decimals", "Decimals are a whole number from 0 to 6.");
  }
  const seconds = draft.period.trim() === "" ? DEFAULT_CUSTOM_PERIOD_MS / 1000 : number(draft.period);
  const periodMs = seconds === null ? Number.NaN : Math.round(seconds * 1000);
  if (!(periodMs >= PERIOD_MIN_MS && periodMs <= PERIOD_MAX_MS)) {
    return fail("period", "The reading is asked every 0.2 to 3600 seconds.");
  }
  const reading = { id, name, unit, header, request, formula: parsed.formula.text, min, max, decimals, periodMs };
  return { ok: true, reading };
}

// A reply's data bytes through a checked reading's formula, in words when it cannot be read.
export function testText(reading: CustomReading, data: readonly number[]): { value: number } | { message: string } {
  const figure = customFigure(reading, data);
  return figure.ok ? { value: figure.value } : { message: formulaFaultText(figure.fault) };
}

const draftOf = (r: CustomReading): CustomReadingDraft => ({
  name: r.name,
  unit: r.unit,
  header: r.header.toString(16),
  request: r.request,
  formula: r.formula,
  min: String(r.min),
  max: String(r.max),
  decimals: String(r.decimals),
  period: String(r.periodMs / 1000),
});

// A stored, imported or shared list of readings: each passes the form's own rules and keeps
// what it said, and no two share an id.
export function isCustomReadingList(value: unknown): value is CustomReading[] {
  if (!Array.isArray(value) || value.length > MAX_CUSTOM_READINGS) return false;
  const ids = new Set<string>();
  for (const item of value) {
    if (typeof item !== "object" || item === null || Array.isArray(item)) return false;
    const r = item as Record<string, unknown>;
    const texts = [r.id, r.name, r.unit, r.request, r.formula].every((t) => typeof t === "string");
    const numbers = [r.header, r.min, r.max, r.decimals, r.periodMs].every(
      (n) => typeof n === "number" && Number.isFinite(n),
    );
    if (!texts || !numbers || !ID_FORM.test(r.id as string) || ids.has(r.id as string)) return false;
    ids.add(r.id as string);
    const reading = item as CustomReading;
    const check = checkCustomReading(draftOf(reading), reading.id);
    if (!check.ok) return false;
    const same = check.reading;
    if (
      same.name !== reading.name ||
      same.unit !== reading.unit ||
      same.header !== reading.header ||
      same.request !== reading.request ||
      same.formula !== reading.formula ||
      same.periodMs !== reading.periodMs
    ) {
      return false;
    }
  }
  return true;
}
