// The evidence kept per ECU and PID, how a profile seeds it and how device messages grow it.
import { readingLabel } from "../../kit/reading-catalogue";
import { formatHex } from "../../protocol/format";
import type { DeviceMessage } from "../../protocol/messages";
import { expandSupportedMask } from "../../protocol/parse";
import { isDataPid, type VehicleProfile } from "../profile";

export interface LearningRow {
  ecu: number;
  pid: number;
  // Advertised in a supported-PID page.
  supported: boolean;
  // A raw reply or a decoded reading arrived.
  responding: boolean;
  // A decoded reading arrived.
  decoded: boolean;
  name: string;
  key?: string;
  unit: string;
  // Decoded readings counted.
  samples: number;
  min?: number;
  max?: number;
  // When the user ticked the reading as verified (ms since the epoch).
  verifiedAt?: number;
}

export function pidName(pid: number): string {
  return `PID ${formatHex(pid, 2)}`;
}

export function rowId(ecu: number, pid: number): string {
  return `${ecu}:${pid}`;
}

function blankRow(ecu: number, pid: number): LearningRow {
  return { ecu, pid, supported: false, responding: false, decoded: false, name: pidName(pid), unit: "", samples: 0 };
}

// One row per ECU and PID in the order each PID first appears: supported, observed, then metrics.
export function rowsFromProfile(profile: VehicleProfile): LearningRow[] {
  const rows: LearningRow[] = [];
  for (const ecu of profile.ecus) {
    const pids = new Set([...ecu.supported, ...ecu.observed, ...ecu.metrics.map((m) => m.pid)]);
    for (const pid of pids) {
      const metric = ecu.metrics.find((m) => m.pid === pid);
      const row: LearningRow = {
        ...blankRow(ecu.id, pid),
        supported: ecu.supported.includes(pid),
        responding: ecu.observed.includes(pid) || metric !== undefined,
        decoded: metric !== undefined,
      };
      if (metric) {
        row.name = metric.name;
        row.key = metric.key;
        row.unit = metric.unit;
        row.samples = metric.samples;
        row.min = metric.observedMin;
        row.max = metric.observedMax;
      }
      rows.push(row);
    }
  }
  return rows;
}

// The rows of one panel, looked up by ECU and PID; new rows are appended.
export class RowTable {
  private readonly index = new Map<string, LearningRow>();

  constructor(readonly rows: LearningRow[] = []) {
    for (const row of rows) this.index.set(rowId(row.ecu, row.pid), row);
  }

  find(ecu: number, pid: number): LearningRow | undefined {
    return this.index.get(rowId(ecu, pid));
  }

  row(ecu: number, pid: number): LearningRow {
    let row = this.find(ecu, pid);
    if (!row) {
      row = blankRow(ecu, pid);
      this.rows.push(row);
      this.index.set(rowId(ecu, pid), row);
    }
    return row;
  }
}

// Adds the evidence one message carries; true when the rows changed. Only data PIDs make rows:
// a bitmap page (a multiple of 32) is never a reading, and a row for one could never be loaded.
export function learnFrom(table: RowTable, message: DeviceMessage): boolean {
  switch (message.type) {
    case "supported": {
      for (const pid of expandSupportedMask(message.page, message.mask)) {
        table.row(message.ecu, pid).supported = true;
      }
      return true;
    }
    case "obd": {
      if (!isDataPid(message.pid)) return false;
      table.row(message.ecu, message.pid).responding = true;
      return true;
    }
    case "value": {
      if (!isDataPid(message.pid)) return false;
      const row = table.row(message.ecu, message.pid);
      row.responding = true;
      row.decoded = true;
      row.name = message.name;
      row.key = message.key;
      row.unit = message.unit;
      row.samples += 1;
      row.min = row.min === undefined ? message.value : Math.min(row.min, message.value);
      row.max = row.max === undefined ? message.value : Math.max(row.max, message.value);
      return true;
    }
    default:
      return false;
  }
}

// What the filter matches: name, ECU and PID, in lower case.
export function searchText(row: LearningRow): string {
  return `${readingLabel(row.key ?? "", row.name)} ${formatHex(row.ecu, 3)} ${formatHex(row.pid, 2)}`.toLowerCase();
}

// The rows the table shows, by ECU then PID.
export function visibleRows(rows: readonly LearningRow[], filter: string): LearningRow[] {
  return rows.filter((row) => searchText(row).includes(filter)).sort((a, b) => a.ecu - b.ecu || a.pid - b.pid);
}

export function canVerify(row: LearningRow): boolean {
  return row.decoded && row.responding && row.verifiedAt === undefined;
}
