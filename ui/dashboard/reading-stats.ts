// Lowest, highest and average figure of every reading since the live data was last emptied, in
// the catalogue's units, for the cards' settings. A store consumer: it sees every reading,
// derived ones too.
import type { PacketConsumer } from "../protocol/live-store";
import type { DeviceMessage, ValueMessage } from "../protocol/messages";
import { readingKey } from "../protocol/readings";

export interface ReadingSummary {
  readonly min: number;
  readonly max: number;
  // The mean of the figures received.
  readonly average: number;
  readonly count: number;
}

// Readings followed at once; as many as a replay remembers. Past it, new readings go unsummed.
const READINGS_MAX = 4096;

interface Running {
  min: number;
  max: number;
  sum: number;
  count: number;
}

export class ReadingStats implements PacketConsumer {
  private readonly stats = new Map<string, Running>();

  packet(message: DeviceMessage): void {
    if (message.type !== "value" || !Number.isFinite(message.value)) return;
    const id = readingKey(message.ecu, message.pid, message.key);
    const running = this.stats.get(id);
    const v = message.value;
    if (!running) {
      if (this.stats.size >= READINGS_MAX) return;
      this.stats.set(id, { min: v, max: v, sum: v, count: 1 });
      return;
    }
    running.min = Math.min(running.min, v);
    running.max = Math.max(running.max, v);
    running.sum += v;
    running.count += 1;
  }

  clear(): void {
    this.stats.clear();
  }

  summary(reading: ValueMessage): ReadingSummary | null {
    const running = this.stats.get(readingKey(reading.ecu, reading.pid, reading.key));
    if (!running) return null;
    return { min: running.min, max: running.max, average: running.sum / running.count, count: running.count };
  }

  // Starts the figures of one reading again, from every ECU.
  reset(key: string): void {
    for (const id of [...this.stats.keys()]) if (id.endsWith(`:${key}`)) this.stats.delete(id);
  }
}
