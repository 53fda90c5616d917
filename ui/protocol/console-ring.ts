// The last raw lines received, oldest first. Bounded so a chatty device cannot grow the page.
export const CONSOLE_LINES = 300;

export class ConsoleRing {
  private slots: string[] = [];
  private start = 0;

  constructor(readonly capacity = CONSOLE_LINES) {}

  push(line: string): void {
    if (this.slots.length < this.capacity) {
      this.slots.push(line);
      return;
    }
    this.slots[this.start] = line;
    this.start = (this.start + 1) % this.capacity;
  }

  get size(): number {
    return this.slots.length;
  }

  lines(): string[] {
    return this.slots.slice(this.start).concat(this.slots.slice(0, this.start));
  }

  clear(): void {
    this.slots = [];
    this.start = 0;
  }
}
