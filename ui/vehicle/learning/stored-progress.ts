// Learning progress in the local store, one entry per vehicle profile. A stored value is used only
// when every check passes; one that fails is left exactly as it is.
import { readJson, writeText, type KeyValueStore } from "../../kit/local-store";
import { isEcuId } from "../../protocol/messages";
import { isDataPid } from "../profile";
import type { LearningRow } from "./learning-row";
import { STAGES } from "./stages";

export const PROGRESS_PREFIX = "zelk-obd-learning:";
// More than any vehicle can fill (8 ECUs of 248 data PIDs), so a longer list is not ours.
export const MAX_ROWS = 2048;

export interface Progress {
  stage: number;
  rows: LearningRow[];
}

export type StoredProgress =
  | { readonly kind: "absent" }
  | { readonly kind: "progress"; readonly progress: Progress }
  | { readonly kind: "unusable" };

export function progressKey(profileId: string): string {
  return PROGRESS_PREFIX + profileId;
}

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isOptionalNumber(value: unknown): boolean {
  return value === undefined || isFiniteNumber(value);
}

export function isStage(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) < STAGES.length;
}

function isStoredRow(value: unknown): value is Fields {
  return (
    isRecord(value) &&
    isEcuId(value.ecu) &&
    isDataPid(value.pid) &&
    typeof value.name === "string" &&
    typeof value.unit === "string" &&
    typeof value.supported === "boolean" &&
    typeof value.responding === "boolean" &&
    typeof value.decoded === "boolean" &&
    isFiniteNumber(value.samples) &&
    value.samples >= 0 &&
    isOptionalNumber(value.min) &&
    isOptionalNumber(value.max) &&
    isOptionalNumber(value.verifiedAt)
  );
}

// A checked row as the panel keeps it. `key` is not checked; one that is not a text is dropped.
function toRow(value: Fields): LearningRow {
  const row = storedRow(value as unknown as LearningRow);
  if (typeof row.key !== "string") delete row.key;
  return row;
}

export function parseProgress(value: unknown): Progress | null {
  if (!isRecord(value) || value.schema !== 1 || !isStage(value.stage)) return null;
  const { rows } = value;
  if (!Array.isArray(rows) || rows.length > MAX_ROWS || !rows.every(isStoredRow)) return null;
  return { stage: value.stage, rows: rows.map(toRow) };
}

export function loadProgress(store: KeyValueStore, profileId: string): StoredProgress {
  const read = readJson(store, progressKey(profileId));
  if (read.kind === "absent") return read;
  const progress = read.kind === "json" ? parseProgress(read.value) : null;
  return progress ? { kind: "progress", progress } : { kind: "unusable" };
}

// Optional fields that are not set are left out.
function storedRow(row: LearningRow): LearningRow {
  const out: LearningRow = {
    ecu: row.ecu,
    pid: row.pid,
    supported: row.supported,
    responding: row.responding,
    decoded: row.decoded,
    name: row.name,
    unit: row.unit,
    samples: row.samples,
  };
  if (row.key !== undefined) out.key = row.key;
  if (row.min !== undefined) out.min = row.min;
  if (row.max !== undefined) out.max = row.max;
  if (row.verifiedAt !== undefined) out.verifiedAt = row.verifiedAt;
  return out;
}

export function progressText(progress: Progress): string {
  return JSON.stringify({ schema: 1, stage: progress.stage, rows: progress.rows.map(storedRow) });
}

// The store's own failure text, or null once written.
export function saveProgress(store: KeyValueStore, profileId: string, progress: Progress): string | null {
  return writeText(store, progressKey(profileId), progressText(progress));
}
