// The last raw lines received, oldest first, each with the time it came and whether it was a
// valid device message. Bounded so a chatty device cannot grow the page.
import { RingBuffer } from "./ring-buffer";

export const CONSOLE_LINES = 300;

export interface ConsoleEntry {
  readonly text: string;
  // The live data's time when the line came.
  readonly at: number;
  // Not a valid device message: shown, but nothing else took it.
  readonly invalid: boolean;
}

// A reader remembers `pushed` and `clears` from its last look and takes only the lines after them.
export class ConsoleRing {
  private readonly ring: RingBuffer<ConsoleEntry>;
  private invalidLines = 0;
  private taken = 0;
  private cleared = 0;

  constructor(readonly capacity = CONSOLE_LINES) {
    this.ring = new RingBuffer(capacity);
  }

  push(line: string, at = 0, invalid = false): void {
    this.ring.push({ text: line, at, invalid });
    this.taken += 1;
    if (invalid) this.invalidLines += 1;
  }

  get size(): number {
    return this.ring.size;
  }

  // Lines taken in since the ring was made, cleared or not.
  get pushed(): number {
    return this.taken;
  }

  // How many times the ring was emptied.
  get clears(): number {
    return this.cleared;
  }

  // Lines dropped as invalid since the last clear, including those the ring no longer holds.
  get invalid(): number {
    return this.invalidLines;
  }

  lines(): string[] {
    return this.ring.toArray().map((entry) => entry.text);
  }

  entries(): ConsoleEntry[] {
    return this.ring.toArray();
  }

  // The newest `count` entries (at most all of them), oldest first.
  newestEntries(count: number): ConsoleEntry[] {
    const size = this.ring.size;
    const entries: ConsoleEntry[] = [];
    for (let i = Math.max(0, size - count); i < size; i += 1) entries.push(this.ring.at(i)!);
    return entries;
  }

  // The texts of the newest `count` lines, oldest first.
  newest(count: number): string[] {
    return this.newestEntries(count).map((entry) => entry.text);
  }

  clear(): void {
    this.ring.clear();
    this.cleared += 1;
    this.invalidLines = 0;
  }
}
