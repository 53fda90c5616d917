// Turns the recorded seconds of a recording back into the device lines they stand for, so that
// the live store and everything that reads it take a replay exactly as they take the link.
// Every line built here is validated by the store like any received line: a recording is a file
// anyone could have edited.
import { DEFAULT_DEVICE_LABEL } from "../protocol/live-store";
import { readingKey as keyOf } from "../protocol/readings";

// One device line and the recording's time at which it was received.
export interface TimedLine {
  readonly at: number;
  readonly line: string;
}

// A recording keeps one sample per second; its updates are those of the second before it.
export const SAMPLE_INTERVAL_MS = 1000;
// Reading keys remembered between samples; a recording that names more is still replayed, its
// channels are then sent again rather than remembered.
const KEYS_MAX = 4096;
// A recording keeps no value range; nothing on screen draws one from a replay.
const NO_RANGE = { min: -Number.MAX_VALUE, max: Number.MAX_VALUE };

type Fields = Record<string, unknown>;

const isObject = (x: unknown): x is Fields => typeof x === "object" && x !== null && !Array.isArray(x);
const isTime = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);
const list = (x: unknown): Fields[] => (Array.isArray(x) ? x.filter(isObject) : []);

// The recording's time of one sample (its line's `timestamp_ms`), or null when it is not a sample.
export function sampleTime(sample: unknown): number | null {
  if (!isObject(sample) || !isTime(sample.timestamp_ms)) return null;
  const extras = sample.extras;
  return isObject(extras) && isObject(extras.obd) ? sample.timestamp_ms : null;
}

const readingKey = (entry: Fields) => keyOf(entry.ecu, entry.pid, entry.key);
// The store computes derived readings again from the recorded inputs; sending the recorded ones
// too would show each twice.
const recorded = (entry: Fields): boolean => entry.derived !== true;

function remember<V>(map: Map<string, V>, key: string, value: V): void {
  if (!map.has(key) && map.size >= KEYS_MAX) map.clear();
  map.set(key, value);
}

export class SampleLines {
  // What was sent since the last reset: identity, supported masks, each reading's latest time.
  private identity = "";
  private readonly supported = new Map<string, unknown>();
  private readonly latest = new Map<string, number>();
  private readonly names = new Map<string, string>();

  // Forget what was sent: the next sample sends everything it holds (after a seek).
  reset(): void {
    this.identity = "";
    this.supported.clear();
    this.latest.clear();
    this.names.clear();
  }

  // The lines one sample stands for, oldest first; null when it is not a sample.
  lines(sample: unknown): TimedLine[] | null {
    const time = sampleTime(sample);
    if (time === null) return null;
    const obd = ((sample as Fields).extras as Fields).obd as Fields;
    const channels = list(obd.channels).filter(recorded);
    for (const channel of channels) {
      if (typeof channel.name === "string") remember(this.names, readingKey(channel), channel.name);
    }
    const timed = [...this.updates(list(obd.updates)), ...this.freshChannels(channels)];
    timed.sort((a, b) => a.at - b.at);
    // Identity, capabilities and status first: the readings of the second follow them.
    const start = Math.min(time - SAMPLE_INTERVAL_MS, timed[0]?.at ?? time);
    return [...this.preamble(obd, start), ...timed];
  }

  private preamble(obd: Fields, at: number): TimedLine[] {
    const lines: TimedLine[] = [];
    const hello = {
      v: 1,
      type: "hello",
      device: DEFAULT_DEVICE_LABEL,
      firmware: obd.firmware,
      device_uuid: obd.device_uuid ?? undefined,
      poll_interval_ms: obd.poll_interval_ms,
      priority_hz: obd.priority_hz,
    };
    const identity = JSON.stringify(hello);
    if (identity !== this.identity) {
      this.identity = identity;
      lines.push({ at, line: identity });
    }
    for (const page of list(obd.supported)) {
      const key = `${String(page.ecu)}:${String(page.page)}`;
      if (this.supported.get(key) === page.mask) continue;
      remember(this.supported, key, page.mask);
      lines.push({
        at,
        line: JSON.stringify({ v: 1, type: "supported", ecu: page.ecu, page: page.page, mask: page.mask }),
      });
    }
    if (isObject(obd.status)) lines.push({ at, line: JSON.stringify(obd.status) });
    return lines;
  }

  private updates(updates: Fields[]): TimedLine[] {
    const lines: TimedLine[] = [];
    for (const update of updates) {
      if (!recorded(update)) continue;
      const at = update.timestamp_ms;
      if (!isTime(at)) continue;
      const common = { v: 1, ecu: update.ecu, pid: update.pid, ts_ms: update.device_ts_ms };
      if (typeof update.data === "string") {
        lines.push({ at, line: JSON.stringify({ ...common, type: "obd", data: update.data }) });
        continue;
      }
      const key = readingKey(update);
      remember(this.latest, key, Math.max(at, this.latest.get(key) ?? at));
      const name = this.names.get(key) ?? update.key;
      lines.push({ at, line: valueLine({ ...update, name }) });
    }
    return lines;
  }

  // Channels hold each reading's latest value: sent when no update brought it (the start of a
  // replay, a seek, updates the recording dropped).
  private freshChannels(channels: Fields[]): TimedLine[] {
    const lines: TimedLine[] = [];
    for (const channel of channels) {
      const at = channel.timestamp_ms;
      if (!isTime(at)) continue;
      const key = readingKey(channel);
      const last = this.latest.get(key);
      if (last !== undefined && at <= last) continue;
      remember(this.latest, key, at);
      lines.push({ at, line: valueLine(channel) });
    }
    return lines;
  }
}

function valueLine(entry: Fields): string {
  return JSON.stringify({
    v: 1,
    type: "value",
    ts_ms: entry.device_ts_ms,
    ecu: entry.ecu,
    pid: entry.pid,
    key: entry.key,
    name: entry.name,
    unit: entry.unit,
    value: entry.value,
    ...NO_RANGE,
  });
}
