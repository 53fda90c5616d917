// Reads the parts of one drive (a recording split by lost links) forward as one recording: the
// part holding `from` first, then each later part from its own start. Each part keeps its own
// chunk index, shared by every reader of the drive.
import { type ChunkSource, RecordingIndex, RecordingReader } from "./recording-reader";

// One file of a drive, with the times its first and last readable samples gave.
export interface PlayablePart {
  readonly name: string;
  readonly start: number;
  readonly duration: number;
}

export class DriveIndex {
  readonly parts: readonly { readonly part: PlayablePart; readonly index: RecordingIndex }[];

  constructor(parts: readonly PlayablePart[]) {
    this.parts = parts.map((part) => ({ part, index: new RecordingIndex() }));
  }

  get skipped(): number {
    return this.parts.reduce((sum, { index }) => sum + index.skipped, 0);
  }
}

export class DriveReader {
  private at: number;
  private reader: RecordingReader | null = null;

  constructor(
    private readonly source: ChunkSource,
    private readonly drive: DriveIndex,
    private readonly from: number,
  ) {
    // The first part that has not ended by `from`; the last one when all have.
    const parts = drive.parts;
    const holding = parts.findIndex(({ part }) => part.start + part.duration >= from);
    this.at = holding < 0 ? parts.length - 1 : holding;
  }

  // The next sample at or after `from`, across the parts in order, or null after the last part.
  async read(): Promise<unknown | null> {
    while (this.at < this.drive.parts.length) {
      const { part, index } = this.drive.parts[this.at]!;
      this.reader ??= new RecordingReader(this.source, part.name, index, Math.max(this.from, part.start));
      const sample = await this.reader.read();
      if (sample !== null) return sample;
      this.at += 1;
      this.reader = null;
    }
    return null;
  }
}
