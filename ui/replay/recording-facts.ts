// What the recordings list shows of each file, checked and written as text.
import type { RecordingEntry } from "../kit/backend";

const NONE = "—";

const isCount = (x: unknown) => typeof x === "number" && Number.isInteger(x) && x >= 0;
// A recording's times are the computer's clock as it was: before 1970, or running backwards
// when the clock was set back, they are listed as they are.
const isTime = (x: unknown) => typeof x === "number" && Number.isSafeInteger(x);
const isOptional = (x: unknown, test: (x: unknown) => boolean) => x === null || test(x);

const isText = (x: unknown) => typeof x === "string";
// Facts an older backend did not list are taken as unknown.
const isMissingOr = (x: unknown, test: (x: unknown) => boolean) => x === undefined || isOptional(x, test);

export function isRecordingEntry(x: unknown): x is RecordingEntry {
  if (typeof x !== "object" || x === null) return false;
  const e = x as Record<string, unknown>;
  return (
    typeof e.name === "string" &&
    isCount(e.size_bytes) &&
    isOptional(e.started_ms, isTime) &&
    isOptional(e.duration_ms, isTime) &&
    isOptional(e.device_uuid, isText) &&
    isOptional(e.samples, isCount) &&
    isMissingOr(e.firmware, isText) &&
    isMissingOr(e.vehicle_name, isText) &&
    isMissingOr(e.continues, isText) &&
    isMissingOr(e.label, isText) &&
    (e.label_unreadable === undefined || typeof e.label_unreadable === "boolean")
  );
}

// The entries of a listing that are whole, with what they did not say as unknown.
export function recordingEntries(listed: readonly unknown[]): RecordingEntry[] {
  return listed.filter(isRecordingEntry).map((e) => ({
    ...e,
    firmware: e.firmware ?? null,
    vehicle_name: e.vehicle_name ?? null,
    continues: e.continues ?? null,
    label: e.label ?? null,
    label_unreadable: e.label_unreadable ?? false,
  }));
}

// Decimal units, as file managers show them.
export function formatSize(bytes: number): string {
  if (bytes < 1000) return `${bytes} B`;
  const units = ["kB", "MB", "GB", "TB"];
  let value = bytes / 1000;
  let unit = 0;
  // Compared as they will be shown, so that 999.7 kB reads 1.0 MB, not 1000 kB.
  while (value >= 999.5 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return `${value < 9.95 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

const two = (n: number) => String(n).padStart(2, "0");

// A span of time as m:ss, or h:mm:ss from an hour on; whole seconds, rounded down.
export function formatClock(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${minutes}:${two(seconds)}`;
}

// A negative span (the times run backwards) keeps its sign.
export const formatDuration = (ms: number): string => (ms < 0 ? `-${formatClock(-ms)}` : formatClock(ms));

// The computer's local date and time of day.
export function formatStarted(ms: number | null): string {
  if (ms === null) return NONE;
  const d = new Date(ms);
  const date = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  return `${date} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}
