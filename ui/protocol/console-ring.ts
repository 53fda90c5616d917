// The last raw lines received, oldest first. Bounded so a chatty device cannot grow the page.
import { RingBuffer } from "./ring-buffer";

export const CONSOLE_LINES = 300;

// A reader remembers `pushed` and `clears` from its last look and takes only the lines after them.
export class ConsoleRing {
  private readonly ring: RingBuffer<string>;
  private taken = 0;
  private cleared = 0;

  constructor(readonly capacity = CONSOLE_LINES) {
    this.ring = new RingBuffer(capacity);
  }

  push(line: string): void {
    this.ring.push(line);
    this.taken += 1;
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

  lines(): string[] {
    return this.ring.toArray();
  }

  // The newest `count` lines (at most all of them), oldest first.
  newest(count: number): string[] {
    const size = this.ring.size;
    const from = Math.max(0, size - count);
    const lines: string[] = [];
    for (let i = from; i < size; i += 1) lines.push(this.ring.at(i)!);
    return lines;
  }

  clear(): void {
    this.ring.clear();
    this.cleared += 1;
  }
}
