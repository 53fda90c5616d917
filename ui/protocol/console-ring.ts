// The last raw lines received, oldest first. Bounded so a chatty device cannot grow the page.
import { RingBuffer } from "./ring-buffer";

export const CONSOLE_LINES = 300;

export class ConsoleRing {
  private readonly ring: RingBuffer<string>;

  constructor(readonly capacity = CONSOLE_LINES) {
    this.ring = new RingBuffer(capacity);
  }

  push(line: string): void {
    this.ring.push(line);
  }

  get size(): number {
    return this.ring.size;
  }

  lines(): string[] {
    return this.ring.toArray();
  }

  clear(): void {
    this.ring.clear();
  }
}
