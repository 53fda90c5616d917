// Reads one recording forward, chunk by chunk, from the backend: only the chunk being played is
// held, however long the file. An index of chunk offsets, sparse enough to stay small, lets a
// seek start near its target instead of at the beginning.
import type { RecordingChunk } from "../kit/backend";
import { sampleTime } from "./sample-lines";

export interface ChunkSource {
  readRecording(name: string, offset: number): Promise<RecordingChunk>;
}

// At most one index entry per 256 KiB of file: about 400 for a 100 MB recording.
const INDEX_SPACING_BYTES = 256 * 1024;

interface IndexEntry {
  readonly offset: number;
  // The time of the chunk's first sample.
  readonly first: number;
}

// What every reader of one recording shares: the offset index and the count of skipped lines,
// each line counted once however often a seek reads it again.
export class RecordingIndex {
  private readonly entries: IndexEntry[] = [{ offset: 0, first: Number.NEGATIVE_INFINITY }];
  private countedTo = 0;
  skipped = 0;

  // The offset of the last indexed chunk that starts no later than `time`.
  offsetFor(time: number): number {
    let offset = 0;
    for (const entry of this.entries) {
      if (entry.first > time) break;
      offset = entry.offset;
    }
    return offset;
  }

  add(chunkStart: number, first: number | null): void {
    const last = this.entries[this.entries.length - 1]!;
    if (first === null || chunkStart < last.offset + INDEX_SPACING_BYTES || first < last.first) return;
    this.entries.push({ offset: chunkStart, first });
  }

  count(chunkStart: number, chunkEnd: number, skipped: number): void {
    if (chunkStart < this.countedTo) return;
    this.skipped += skipped;
    this.countedTo = chunkEnd;
  }
}

export class RecordingReader {
  private offset: number;
  private samples: unknown[] = [];
  private next = 0;
  private done = false;

  // Reads from the indexed chunk before `from` and passes over the samples older than it.
  constructor(
    private readonly source: ChunkSource,
    private readonly name: string,
    private readonly index: RecordingIndex,
    private readonly from: number,
  ) {
    this.offset = index.offsetFor(from);
  }

  // The next sample at or after `from`, or null at the end of the file.
  async read(): Promise<unknown | null> {
    for (;;) {
      while (this.next < this.samples.length) {
        const sample = this.samples[this.next++];
        const time = sampleTime(sample);
        if (time !== null && time >= this.from) return sample;
      }
      if (this.done) return null;
      await this.load();
    }
  }

  private async load(): Promise<void> {
    const start = this.offset;
    const chunk = await this.source.readRecording(this.name, start);
    const samples = Array.isArray(chunk.samples) ? chunk.samples : [];
    if (!chunk.done && !(chunk.next_offset > start)) throw new Error("The recording could not be read past one line.");
    const notSamples = samples.filter((sample) => sampleTime(sample) === null).length;
    this.index.count(start, chunk.next_offset, chunk.skipped + notSamples);
    const first = samples.map(sampleTime).find((time) => time !== null) ?? null;
    this.index.add(start, first);
    this.samples = samples;
    this.next = 0;
    this.offset = chunk.next_offset;
    this.done = chunk.done;
  }
}
