// A recordings folder as the backend's contract describes it, over texts held in memory: whole
// lines from a byte offset up to a chunk size, malformed lines skipped and counted, a last line
// without its line feed skipped, and a CSV export that settles when the test says so.
import type { RecordingChunk, RecordingEntry, RecordingPage } from "../../kit/backend";
import type { FakeHost } from "../shell/harness";

export const REC_T0 = 1_765_000_000_000;

// The backend's listing commands over one list, newest first: the whole of it, or a page of it.
// `pages` records the pages asked for, as [offset, limit].
export function answerListing(
  host: FakeHost,
  list: () => readonly unknown[] | Promise<readonly unknown[]>,
  pages: [number, number][] = [],
): void {
  host.replies.set("list_recordings", () => list());
  host.replies.set("list_recording_page", async (args: Record<string, unknown>): Promise<RecordingPage> => {
    const offset = Number(args.offset);
    const limit = Number(args.limit);
    pages.push([offset, limit]);
    const all = await list();
    return { recordings: all.slice(offset, offset + limit), total: all.length };
  });
}

export class FakeRecordings {
  readonly files = new Map<string, Buffer>();
  // A later part of a drive, by name: the part it goes on from.
  readonly continues = new Map<string, string>();
  // Offsets every read started at, in order.
  readonly reads: number[] = [];
  chunkBytes = 1 << 20;

  add(name: string, text: string): void {
    this.files.set(name, Buffer.from(text, "utf8"));
  }

  async listRecordings(): Promise<RecordingEntry[]> {
    return [...this.files.entries()].map(([name, bytes]) => {
      const times = bytes
        .toString("utf8")
        .split("\n")
        .flatMap((line) => {
          try {
            const time = JSON.parse(line).timestamp_ms;
            return typeof time === "number" ? [time] : [];
          } catch {
            return [];
          }
        });
      const first = times[0] ?? null;
      return {
        name,
        size_bytes: bytes.length,
        started_ms: first,
        duration_ms: first === null ? null : times[times.length - 1]! - first,
        device_uuid: null,
        samples: times.length,
        firmware: null,
        adapter: null,
        vehicle_name: null,
        continues: this.continues.get(name) ?? null,
        label: null,
        label_unreadable: false,
      };
    });
  }

  async readRecording(name: string, offset: number): Promise<RecordingChunk> {
    this.reads.push(offset);
    const bytes = this.files.get(name);
    if (!bytes) throw `Recording not found: ${name}`;
    const samples: unknown[] = [];
    let skipped = 0;
    let at = offset;
    while (at < bytes.length && at - offset < this.chunkBytes) {
      const end = bytes.indexOf(0x0a, at);
      if (end < 0) {
        skipped += 1;
        at = bytes.length;
        break;
      }
      try {
        const value: unknown = JSON.parse(bytes.subarray(at, end).toString("utf8"));
        if (typeof value === "object" && value !== null && !Array.isArray(value)) samples.push(value);
        else skipped += 1;
      } catch {
        skipped += 1;
      }
      at = end + 1;
    }
    return { samples, next_offset: at, size_bytes: bytes.length, skipped, done: at >= bytes.length };
  }
}

// One recorded second as the recording loop writes it.
export interface SecondOptions {
  readonly at: number;
  readonly rpm?: number;
  readonly speed?: number;
  readonly uuid?: string;
  readonly extraChannels?: Record<string, unknown>[];
}

let sequence = 0;

export function second({ at, rpm, speed, uuid = "lmq-0123456789ab", extraChannels = [] }: SecondOptions): string {
  const value = (key: string, pid: number, unit: string, v: number) => ({
    sequence: ++sequence,
    timestamp_ms: at - 500,
    device_ts_ms: 1000 + at - REC_T0,
    ecu: 2024,
    pid,
    key,
    value: v,
    unit,
  });
  const updates = [
    ...(rpm === undefined ? [] : [value("rpm", 12, "rpm", rpm)]),
    ...(speed === undefined ? [] : [value("speed", 13, "km/h", speed)]),
    { sequence: ++sequence, timestamp_ms: at - 400, device_ts_ms: 0, ecu: 2024, pid: 12, data: "0C1AF8" },
  ];
  const channels = [
    ...updates
      .filter((u) => "key" in u)
      .map((u) => ({
        ecu: u.ecu,
        pid: u.pid,
        key: (u as { key: string }).key,
        name: (u as { key: string }).key === "rpm" ? "Engine speed" : "Vehicle speed",
        unit: (u as { unit: string }).unit,
        value: (u as { value: number }).value,
        timestamp_ms: u.timestamp_ms,
        device_ts_ms: u.device_ts_ms,
      })),
    ...extraChannels,
  ];
  const status = {
    v: 1,
    type: "status",
    ts_ms: 0,
    ecu: 2024,
    frames: 10,
    requests: 10,
    replies: 10,
    tx_errors: 0,
    rx_errors: 0,
    bus_state: 1,
    rx_missed: 0,
    paused: false,
  };
  return JSON.stringify({
    device_uuid: uuid,
    extras: {
      app: "desktop",
      obd: {
        channels,
        device_uuid: uuid,
        dropped_updates: 0,
        firmware: "1.4.2",
        poll_interval_ms: 25,
        priority_hz: 40,
        schema_version: 1,
        status,
        supported: [{ ecu: 2024, page: 0, mask: 0x18000000 }],
        updates,
      },
      source: "lomex-obd",
    },
    health: { has_fix: false },
    location: null,
    schema_version: 1,
    timestamp_ms: at,
  });
}

// `seconds` recorded seconds from REC_T0, engine speed 1000 + 100 per second.
export function drive(seconds: number): string {
  let text = "";
  for (let i = 0; i < seconds; i += 1) text += `${second({ at: REC_T0 + i * 1000, rpm: 1000 + 100 * i, speed: i })}\n`;
  return text;
}
