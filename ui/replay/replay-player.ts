// Plays one recording (a drive of one or more parts) into the live store on its own clock: the playhead moves at 1×, 4× or 16×
// the wall clock's pace, and every recorded line is handed to the store when the playhead passes
// its time, with the store's clock reading that time while it takes the line in.
import type { RecordingEntry } from "../kit/backend";
import type { Clock, TimerId } from "../kit/clock";
import { failureText } from "../kit/failure";
import { DriveIndex, DriveReader, type PlayablePart } from "./drive-reader";
import type { ChunkSource } from "./recording-reader";
import { SAMPLE_INTERVAL_MS, SampleLines, type TimedLine } from "./sample-lines";

export const SPEEDS = [1, 4, 16] as const;
export type Speed = (typeof SPEEDS)[number];

// The playhead moves ten times a second: fine enough for a 1 s sample interval at 16×.
const TICK_MS = 100;

export interface PlayerDeps {
  readonly source: ChunkSource;
  readonly clock: Clock;
  readonly store: { handleDeviceLine(line: string): void; clearLive(): void };
  // What the player shows changed.
  changed(): void;
  // Reading the recording failed; playing stops.
  failed(text: string): void;
}

// A drive that can be played, known by its first part's name: every part's first and last
// readable lines gave its times, and each part starts after the one before it has ended. The
// time between two parts (the link was lost) is played as a gap.
export interface Playable {
  readonly name: string;
  readonly start: number;
  readonly duration: number;
  readonly parts: readonly PlayablePart[];
}

// One time between two parts, with no readings.
export interface Gap {
  readonly from: number;
  readonly to: number;
}

function playablePart(entry: RecordingEntry): PlayablePart | null {
  const { name, started_ms: start, duration_ms: duration } = entry;
  if (start === null || duration === null || !Number.isFinite(start) || !(duration >= 0)) return null;
  return { name, start, duration };
}

// The parts that hold readable samples, in order; a part without any adds nothing to play.
function partsOf(entries: readonly RecordingEntry[]): PlayablePart[] {
  return entries.map(playablePart).filter((part) => part !== null);
}

export function playable(...entries: RecordingEntry[]): Playable | null {
  if (runsBackwards(...entries)) return null;
  const parts = partsOf(entries);
  const first = parts[0];
  const last = parts.at(-1);
  if (!first || !last) return null;
  return { name: first.name, start: first.start, duration: last.start + last.duration - first.start, parts };
}

// A part's last readable sample is older than its first, or a part starts before the one before
// it ended: the clock was set back while it recorded.
export function runsBackwards(...entries: RecordingEntry[]): boolean {
  if (entries.some((entry) => entry.duration_ms !== null && entry.duration_ms < 0)) return true;
  const parts = partsOf(entries);
  return parts.some((part, at) => at > 0 && part.start < parts[at - 1]!.start + parts[at - 1]!.duration);
}

export class ReplayPlayer {
  private recording: Playable | null = null;
  private index = new DriveIndex([]);
  private reader: DriveReader | null = null;
  private readonly lines = new SampleLines();
  private queue: TimedLine[] = [];
  private exhausted = false;
  private position = 0;
  // The time the store reads while it takes one line in.
  private stamp: number | null = null;
  private lastStamp = Number.NEGATIVE_INFINITY;
  private rate: Speed = 1;
  private timer: TimerId | undefined;
  private lastWall = 0;
  // Each seek, load and stop starts a new generation; a read of an older one is dropped.
  private generation = 0;
  private inFlight = false;

  constructor(private readonly deps: PlayerDeps) {}

  name(): string | null {
    return this.recording?.name ?? null;
  }

  // The recording's time: of the line being taken in, else of the playhead.
  now(): number {
    return this.stamp ?? this.position;
  }

  playing(): boolean {
    return this.timer !== undefined;
  }

  speed(): Speed {
    return this.rate;
  }

  elapsed(): number {
    return this.recording ? this.position - this.recording.start : 0;
  }

  duration(): number {
    return this.recording?.duration ?? 0;
  }

  skipped(): number {
    return this.index.skipped;
  }

  // The gap between two parts the playhead is in, or null.
  gap(): Gap | null {
    const parts = this.recording?.parts ?? [];
    for (let at = 1; at < parts.length; at += 1) {
      const gap = { from: parts[at - 1]!.start + parts[at - 1]!.duration, to: parts[at]!.start };
      if (this.position > gap.from && this.position < gap.to) return gap;
    }
    return null;
  }

  // Takes `recording` as the source of the live data, at its start, paused. False when its first
  // chunk could not be read: the link is the source again.
  async load(recording: Playable): Promise<boolean> {
    this.pause();
    this.recording = recording;
    this.index = new DriveIndex(recording.parts);
    if (await this.seek(0)) return true;
    this.stop();
    return false;
  }

  // The link is the source again; the store keeps nothing of the recording.
  stop(): void {
    this.pause();
    this.generation += 1;
    this.recording = null;
    this.reader = null;
    this.queue = [];
    this.deps.store.clearLive();
    this.deps.changed();
  }

  play(): void {
    const recording = this.recording;
    if (!recording || this.timer !== undefined) return;
    // Played to the end: play again from the start.
    if (this.elapsed() >= recording.duration) void this.seek(0);
    this.lastWall = this.deps.clock.now();
    this.timer = this.deps.clock.setInterval(() => void this.tick(), TICK_MS);
    this.deps.changed();
  }

  pause(): void {
    if (this.timer === undefined) return;
    this.deps.clock.clearInterval(this.timer);
    this.timer = undefined;
    this.deps.changed();
  }

  setSpeed(speed: Speed): void {
    this.rate = speed;
    this.deps.changed();
  }

  // Moves the playhead to `elapsed` ms into the recording: the store is emptied and filled again
  // from the last second recorded by then, whose channels hold every reading fresh at that moment.
  async seek(elapsed: number): Promise<boolean> {
    const recording = this.recording;
    if (!recording) return false;
    this.generation += 1;
    this.inFlight = false;
    this.position = recording.start + Math.min(recording.duration, Math.max(0, elapsed));
    const from = this.position - SAMPLE_INTERVAL_MS;
    this.reader = new DriveReader(this.deps.source, this.index, from);
    this.lines.reset();
    this.queue = [];
    this.exhausted = false;
    this.lastStamp = Number.NEGATIVE_INFINITY;
    this.deps.store.clearLive();
    return this.run(this.position);
  }

  private async tick(): Promise<void> {
    const recording = this.recording;
    const wall = this.deps.clock.now();
    const passed = Math.max(0, wall - this.lastWall);
    this.lastWall = wall;
    // While a chunk is on its way the playhead waits for it.
    if (!recording || this.inFlight) return;
    const end = recording.start + recording.duration;
    await this.run(Math.min(end, this.position + passed * this.rate));
    if (this.recording === recording && this.position >= end) this.pause();
  }

  // False when reading failed.
  private async run(target: number): Promise<boolean> {
    const generation = this.generation;
    this.inFlight = true;
    try {
      await this.advance(target, generation);
    } catch (failure) {
      if (generation !== this.generation) return true;
      this.pause();
      this.deps.failed(failureText(failure));
      return false;
    } finally {
      if (generation === this.generation) this.inFlight = false;
    }
    if (generation === this.generation) this.deps.changed();
    return true;
  }

  private async advance(target: number, generation: number): Promise<void> {
    for (;;) {
      const head = this.queue[0];
      if (!head) {
        if (this.exhausted || !this.reader) break;
        const sample = await this.reader.read();
        if (generation !== this.generation) return;
        if (sample === null) this.exhausted = true;
        else this.queue = this.lines.lines(sample) ?? [];
        continue;
      }
      if (head.at > target) break;
      this.queue.shift();
      this.take(head);
    }
    this.position = Math.max(this.position, target);
  }

  private take({ at, line }: TimedLine): void {
    this.stamp = Math.max(at, this.lastStamp);
    this.lastStamp = this.stamp;
    try {
      this.deps.store.handleDeviceLine(line);
    } finally {
      this.stamp = null;
    }
  }
}
