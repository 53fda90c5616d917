// The recent past of every reading: a time series per (ECU, PID, reading key), fed by the
// dispatch with the time the store was given for each line, so a recording replayed through the
// store builds its history on the recording's clock. Values only: names and units stay in the
// live store, which remains the one source of device data.
import type { DeviceMessage } from "./messages";
import type { LiveStore, PacketConsumer } from "./live-store";
import { RingBuffer } from "./ring-buffer";

export interface Sample {
  readonly t: number;
  readonly v: number;
}

// How far back a series reaches.
export const HISTORY_SPAN_MS = 15 * 60 * 1000;
// A series starts small, so a reading seen once costs little, and doubles while its samples
// come faster than it holds: through one a second over the span (a stop on the way, so a slow
// reading stays there), up to the fastest reading the link carries (the 25 ms engine and vehicle
// speed pair, 40 a second) with some margin: 50 a second over the span is the bound per series.
const INITIAL_CAPACITY = 16;
const ONE_A_SECOND = HISTORY_SPAN_MS / 1000;
export const MAX_SERIES_CAPACITY = 50 * ONE_A_SECOND;
// Sample slots all series hold together: a busy vehicle, a hundred readings ten times a second
// for the whole span, fits (900,000); a device that makes up new readings cannot make the page
// hold more (about 40 MB). Past it, the series updated longest ago that are not plotted go.
export const MAX_HISTORY_SAMPLES = 1_000_000;
// What is freed at once when the total is passed: an eighth, so shedding is rare.
const SHED_TO = (MAX_HISTORY_SAMPLES * 7) / 8;

export class ReadingSeries {
  private ring = new RingBuffer<Sample>(INITIAL_CAPACITY);

  get size(): number {
    return this.ring.size;
  }

  get capacity(): number {
    return this.ring.capacity;
  }

  add(sample: Sample): void {
    this.expire(sample.t);
    if (this.ring.size === this.ring.capacity && this.ring.capacity < MAX_SERIES_CAPACITY) this.grow();
    this.ring.push(sample);
  }

  at(index: number): Sample | undefined {
    return this.ring.at(index);
  }

  latest(): Sample | undefined {
    return this.ring.at(this.ring.size - 1);
  }

  // Index of the first sample at or after `t` (the size when there is none).
  firstFrom(t: number): number {
    let lo = 0;
    let hi = this.ring.size;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if ((this.ring.at(mid) as Sample).t < t) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // The value the reading had at `t`: its last sample at or before it, if there is one.
  valueAt(t: number): number | null {
    const index = this.firstFrom(t);
    const exact = this.ring.at(index);
    if (exact && exact.t === t) {
      let last = index;
      while (this.ring.at(last + 1)?.t === t) last += 1;
      return (this.ring.at(last) as Sample).v;
    }
    return index > 0 ? (this.ring.at(index - 1) as Sample).v : null;
  }

  toArray(): Sample[] {
    return this.ring.toArray();
  }

  private expire(now: number): void {
    // A sample exactly one span old is out: a reading once a second keeps 900.
    const horizon = now - HISTORY_SPAN_MS;
    while ((this.ring.peekOldest()?.t ?? Number.POSITIVE_INFINITY) <= horizon) this.ring.shift();
  }

  private grow(): void {
    const doubled = Math.min(MAX_SERIES_CAPACITY, this.ring.capacity * 2);
    const next = this.ring.capacity < ONE_A_SECOND && doubled > ONE_A_SECOND ? ONE_A_SECOND : doubled;
    const larger = new RingBuffer<Sample>(next);
    for (const sample of this.ring.toArray()) larger.push(sample);
    this.ring = larger;
  }
}

// Told after a value was added, with the reading's store key, or with null after the history was
// emptied.
export type HistoryListener = (readingKey: string | null) => void;

export class ReadingHistory implements PacketConsumer {
  private readonly series = new Map<string, ReadingSeries>();
  private newest = Number.NEGATIVE_INFINITY;
  private readonly listeners: HistoryListener[] = [];
  // The sample slots of every series together, held within MAX_HISTORY_SAMPLES.
  private slots = 0;

  // `store` names the series with its reading keys, so a series and its reading share one key.
  // A series `plotted` answers true for is kept when the total is passed.
  constructor(
    private readonly store: Pick<LiveStore, "readingKey">,
    private readonly plotted: (readingKey: string) => boolean = () => false,
  ) {}

  // The sample slots all series hold.
  get allocated(): number {
    return this.slots;
  }

  get seriesCount(): number {
    return this.series.size;
  }

  subscribe(listener: HistoryListener): void {
    this.listeners.push(listener);
  }

  packet(message: DeviceMessage, now: number): void {
    if (message.type !== "value" || !Number.isFinite(message.value)) return;
    // Time went back (a replay started over, the clock was set back): the old samples would sit
    // in the future of the new ones, so the history starts again.
    if (now < this.newest) this.clear();
    this.newest = now;
    const key = this.store.readingKey(message.ecu, message.pid, message.key);
    let series = this.series.get(key);
    if (!series) {
      series = new ReadingSeries();
      this.series.set(key, series);
      this.slots += series.capacity;
    }
    const before = series.capacity;
    series.add({ t: now, v: message.value });
    this.slots += series.capacity - before;
    if (this.slots > MAX_HISTORY_SAMPLES) this.shed(key);
    for (const listener of this.listeners) listener(key);
  }

  forget(readingKeys: readonly string[]): void {
    for (const key of readingKeys) this.remove(key);
  }

  // Lets go of the series updated longest ago, but for the plotted ones and the one just fed.
  private shed(keep: string): void {
    const candidates = [...this.series]
      .filter(([key]) => key !== keep && !this.plotted(key))
      .sort(([, a], [, b]) => (a.latest()?.t ?? 0) - (b.latest()?.t ?? 0));
    for (const [key] of candidates) {
      if (this.slots <= SHED_TO) break;
      this.remove(key);
    }
  }

  private remove(key: string): void {
    const series = this.series.get(key);
    if (!series) return;
    this.slots -= series.capacity;
    this.series.delete(key);
  }

  clear(): void {
    this.slots = 0;
    this.series.clear();
    this.newest = Number.NEGATIVE_INFINITY;
    for (const listener of this.listeners) listener(null);
  }

  get(readingKey: string): ReadingSeries | undefined {
    return this.series.get(readingKey);
  }

  // The time of the newest sample of any series, or null when there is none.
  latestTime(): number | null {
    return this.series.size === 0 ? null : this.newest;
  }
}
