// A recorded drive plotted over the live data (or over a replayed drive): its value updates read
// from the file once, per reading, and laid over the base at its start or at an offset the driver
// sets. Only what the plot can show is kept: the first stretch of the history's span.
import type { Backend, RecordingEntry } from "../kit/backend";
import { html } from "../kit/dom";
import { HISTORY_SPAN_MS, MAX_SERIES_CAPACITY, type Sample } from "../protocol/reading-history";
import type { PlotSeries } from "./trend-model";

// The recording's samples moved by `shift` milliseconds.
class ShiftedSeries implements PlotSeries {
  constructor(
    private readonly samples: readonly Sample[],
    private readonly shift: number,
  ) {}

  get size(): number {
    return this.samples.length;
  }

  at(index: number): Sample | undefined {
    const sample = this.samples[index];
    return sample && { t: sample.t + this.shift, v: sample.v };
  }

  firstFrom(t: number): number {
    let lo = 0;
    let hi = this.samples.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.samples[mid]!.t + this.shift < t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}

export class ComparedDrive {
  offsetMs = 0;

  constructor(
    readonly name: string,
    // The time of the recording's first update.
    readonly startMs: number,
    private readonly byKey: ReadonlyMap<string, readonly Sample[]>,
  ) {}

  get updates(): number {
    let n = 0;
    for (const samples of this.byKey.values()) n += samples.length;
    return n;
  }

  // The reading's recorded series with its start laid on `baseStartMs`, moved by the offset.
  series(key: string, baseStartMs: number): PlotSeries | undefined {
    const samples = this.byKey.get(key);
    return samples && new ShiftedSeries(samples, baseStartMs - this.startMs + this.offsetMs);
  }
}

interface RecordedUpdate {
  readonly timestamp_ms: number;
  readonly ecu: number;
  readonly pid: number;
  readonly key: string;
  readonly value: number;
}

function valueUpdates(sample: unknown): RecordedUpdate[] {
  const updates = (sample as { extras?: { obd?: { updates?: unknown } } })?.extras?.obd?.updates;
  if (!Array.isArray(updates)) return [];
  return updates.filter(
    (u): u is RecordedUpdate =>
      typeof u === "object" &&
      u !== null &&
      Number.isFinite(u.timestamp_ms) &&
      Number.isInteger(u.ecu) &&
      Number.isInteger(u.pid) &&
      typeof u.key === "string" &&
      typeof u.value === "number" &&
      Number.isFinite(u.value),
  );
}

export const NOTHING_TO_COMPARE = "This recording holds no readings to compare.";

// Reads the recording chunk by chunk up to the history's span from its first update. `keyOf`
// names a reading as the live store does.
export async function loadDrive(
  backend: Pick<Backend, "readRecording">,
  name: string,
  keyOf: (ecu: number, pid: number, key: string) => string,
): Promise<ComparedDrive> {
  const byKey = new Map<string, Sample[]>();
  let start: number | null = null;
  let offset = 0;
  for (;;) {
    const chunk = await backend.readRecording(name, offset);
    let past = false;
    for (const sample of chunk.samples) {
      for (const u of valueUpdates(sample)) {
        start ??= u.timestamp_ms;
        if (u.timestamp_ms - start > HISTORY_SPAN_MS) {
          past = true;
          break;
        }
        const key = keyOf(u.ecu, u.pid, u.key);
        let samples = byKey.get(key);
        if (!samples) {
          samples = [];
          byKey.set(key, samples);
        }
        if (samples.length < MAX_SERIES_CAPACITY) samples.push({ t: u.timestamp_ms, v: u.value });
      }
      if (past) break;
    }
    if (past || chunk.done || chunk.next_offset <= offset) break;
    offset = chunk.next_offset;
  }
  if (start === null) throw NOTHING_TO_COMPARE;
  for (const samples of byKey.values()) samples.sort((a, b) => a.t - b.t);
  return new ComparedDrive(name, start, byKey);
}

// The choices of drives to compare with: none, then each recording by the name it is listed by.
export function recordingOptions(listed: readonly RecordingEntry[]): HTMLOptionElement[] {
  const options = [html("option", "", undefined, "No recording")];
  options[0]!.value = "";
  for (const entry of Array.isArray(listed) ? listed : []) {
    if (typeof entry?.name !== "string") continue;
    const option = html("option", "", undefined, entry.label ?? entry.vehicle_name ?? entry.name);
    option.value = entry.name;
    options.push(option);
  }
  return options;
}
