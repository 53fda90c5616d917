// What a clear came to, told from the read that follows it: the codes are only "cleared" when
// the vehicle then reports none stored. An ECU can take the clear and store a code again at once
// when its fault is still there.
import { STORED_CODES } from "../protocol/diagnostic-messages";
import type { Diagnosis } from "./diagnosis";

const STORED_COUNT_MASK = 0x7f;

// The stored codes the vehicle reports: its lists where an ECU answered Mode 03, else the counts
// of PID 01; null when it told neither.
export function storedCount(diagnosis: Diagnosis): number | null {
  const ecus = diagnosis.ecus();
  const lists = ecus.flatMap((ecu) => ecu.codes.get(STORED_CODES) ?? []);
  if (ecus.some((ecu) => ecu.codes.has(STORED_CODES))) return lists.length;
  const counts = ecus.flatMap((ecu) => (ecu.pid01 === null ? [] : [Number.parseInt(ecu.pid01.slice(0, 2), 16)]));
  if (counts.length === 0) return null;
  return counts.reduce((sum, byte) => sum + (byte & STORED_COUNT_MASK), 0);
}

export const CLEAR_UNCONFIRMED =
  "The vehicle took the clear but did not say which codes it still holds. Read it again.";

export function clearOutcomeText(stored: number | null, at: string): string {
  if (stored === null) return CLEAR_UNCONFIRMED;
  if (stored === 0) return `Codes cleared at ${at}.`;
  return `The vehicle still reports ${stored} stored ${stored === 1 ? "code" : "codes"}.`;
}
