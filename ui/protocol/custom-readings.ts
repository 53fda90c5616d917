// The driver's own readings: a request to one ECU (a manufacturer identifier, `22 1154` to the
// gearbox at 7E1) and a formula over the reply's bytes. The link hands the bytes after the
// echoed identifier (`custom_reply`); the store turns them into a reading like any other, with
// CUSTOM_PID in its key.
import { evaluateFormula, type Formula, type FormulaFault, parseFormula } from "./formula";
import type { CustomReplyMessage, ValueMessage } from "./messages";

// Beside DERIVED_PID (256), above every real PID: no device reading shares a custom key.
export const CUSTOM_PID = 257;
export const CUSTOM_KEY_PREFIX = "custom_";
export const DEFAULT_CUSTOM_PERIOD_MS = 1000;
// The ECUs' physical request identifiers; their answers come on 8 above (7E1 → 7E9).
export const REQUEST_HEADER_MIN = 0x7e0;
export const REQUEST_HEADER_MAX = 0x7e7;

export interface CustomReading {
  // Letters, digits and dashes; the reading's key is CUSTOM_KEY_PREFIX and it.
  id: string;
  name: string;
  unit: string;
  header: number;
  // Upper-case hex, the service and its identifier: "221154", "2101", "01A6".
  request: string;
  formula: string;
  min: number;
  max: number;
  decimals: number;
  periodMs: number;
}

export const customKey = (id: string): string => `${CUSTOM_KEY_PREFIX}${id}`;
export const isCustomKey = (key: string): boolean => key.startsWith(CUSTOM_KEY_PREFIX);

// Service 22 with a two-byte identifier, service 21 or Mode 01 with one.
const REQUEST_FORM = /^(22[0-9A-F]{4}|21[0-9A-F]{2}|01[0-9A-F]{2})$/;
export const isCustomRequest = (request: string): boolean => REQUEST_FORM.test(request);

export type CustomFigure =
  { readonly ok: true; readonly value: number } | { readonly ok: false; readonly fault: FormulaFault };

// The value of a reply's data bytes, rounded to the reading's decimals.
export function customFigure(
  reading: Pick<CustomReading, "formula" | "decimals">,
  data: readonly number[],
): CustomFigure {
  const parsed = parseFormula(reading.formula);
  if (!parsed.ok) return parsed;
  return figureOf(parsed.formula, reading.decimals, data);
}

function figureOf(formula: Formula, decimals: number, data: readonly number[]): CustomFigure {
  const result = evaluateFormula(formula, data);
  if (!result.ok) return result;
  const scale = 10 ** Math.max(0, Math.min(6, Math.trunc(decimals)));
  return { ok: true, value: Math.round(result.value * scale) / scale };
}

// The readings one reply answers (every definition asking the same request of the same ECU),
// as value messages stamped `received`. A refusal, no answer or a formula that cannot read the
// bytes gives none.
export function customValues(
  readings: readonly CustomReading[],
  reply: CustomReplyMessage,
  received: number,
): ValueMessage[] {
  const data = reply.data;
  if (reply.ecu === undefined || data === undefined) return [];
  const values: ValueMessage[] = [];
  for (const reading of readings) {
    if (reading.header !== reply.header || reading.request !== reply.request) continue;
    const figure = customFigure(reading, data);
    if (!figure.ok) continue;
    values.push({
      v: 1,
      type: "value",
      ts_ms: reply.ts_ms,
      ecu: reply.ecu,
      pid: CUSTOM_PID,
      key: customKey(reading.id),
      name: reading.name,
      unit: reading.unit,
      value: figure.value,
      min: reading.min,
      max: reading.max,
      received,
      custom: { header: reading.header, request: reading.request, formula: reading.formula },
    });
  }
  return values;
}
