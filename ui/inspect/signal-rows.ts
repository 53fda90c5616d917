// The rows of the signals table: one per ECU and PID with a raw payload, with the decoded values
// of that PID and the text the filter searches.
import { readingLabel } from "../kit/reading-catalogue";
import { formatHex } from "../protocol/format";
import type { RawPayload, ValueMessage } from "../protocol/messages";

export interface SignalRow {
  readonly id: string;
  readonly payload: RawPayload;
  readonly values: readonly ValueMessage[];
}

const pairKey = (ecu: number, pid: number): string => `${ecu}:${pid}`;

export function searchText(payload: RawPayload, values: readonly ValueMessage[]): string {
  const decoded = values.map((v) => `${readingLabel(v.key, v.name)} ${v.key} ${v.unit}`).join(" ");
  return `${formatHex(payload.ecu, 3)} ${formatHex(payload.pid, 2)} ${decoded} ${payload.data}`;
}

// An empty filter keeps every row; otherwise a case-insensitive substring match.
export function matchesFilter(row: SignalRow, filter: string): boolean {
  if (filter === "") return true;
  return searchText(row.payload, row.values).toLowerCase().includes(filter.toLowerCase());
}

export function signalRows(
  payloads: Iterable<RawPayload>,
  readings: Iterable<ValueMessage>,
  filter: string,
): SignalRow[] {
  // Values keep the store's map order: the order their keys were first received.
  const byPair = new Map<string, ValueMessage[]>();
  for (const reading of readings) {
    const id = pairKey(reading.ecu, reading.pid);
    const list = byPair.get(id);
    if (list) list.push(reading);
    else byPair.set(id, [reading]);
  }
  const sorted = [...payloads].sort((a, b) => a.ecu - b.ecu || a.pid - b.pid);
  const rows: SignalRow[] = [];
  for (const payload of sorted) {
    const id = pairKey(payload.ecu, payload.pid);
    const values = byPair.get(id) ?? [];
    const row = { id, payload, values };
    if (matchesFilter(row, filter)) rows.push(row);
  }
  return rows;
}

// 410C1AF8 becomes 41 0C 1A F8; letters keep the case in which they arrived.
export function payloadPairs(data: string): string {
  if (data === "") return "—";
  return data.match(/.{1,2}/gs)?.join(" ") ?? "—";
}

export function signalNames(row: SignalRow): string[] {
  if (row.values.length > 0) return row.values.map((v) => readingLabel(v.key, v.name));
  return [row.payload.pid % 32 === 0 ? "Supported PID bitmap" : "Raw OBD signal"];
}

export function updatedText(ageSeconds: number, connected: boolean): string {
  return `${ageSeconds}s ago${connected ? "" : " · offline"}`;
}

export function emptyText(filter: string): string {
  return filter !== "" ? "No matching signals." : "No OBD payloads yet. Connect the interface and start a scan.";
}
