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

export class ConsoleRing {
  private readonly ring: RingBuffer<ConsoleEntry>;
  private invalidLines = 0;

  constructor(readonly capacity = CONSOLE_LINES) {
    this.ring = new RingBuffer(capacity);
  }

  push(line: string, at = 0, invalid = false): void {
    this.ring.push({ text: line, at, invalid });
    if (invalid) this.invalidLines += 1;
  }

  get size(): number {
    return this.ring.size;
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

  clear(): void {
    this.ring.clear();
    this.invalidLines = 0;
  }
}
