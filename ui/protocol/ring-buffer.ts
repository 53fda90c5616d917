// A fixed-capacity ring: pushing into a full ring overwrites the oldest entry and counts it.

export class RingBuffer<T> {
  private readonly slots: (T | undefined)[];
  private head = 0; // index of the oldest entry
  private count = 0;
  private overwritten = 0;

  constructor(readonly capacity: number) {
    if (!Number.isInteger(capacity) || capacity < 1) throw new RangeError("capacity must be >= 1");
    this.slots = new Array<T | undefined>(capacity);
  }

  push(item: T): void {
    if (this.count < this.capacity) {
      this.slots[(this.head + this.count) % this.capacity] = item;
      this.count += 1;
      return;
    }
    this.slots[this.head] = item;
    this.head = (this.head + 1) % this.capacity;
    this.overwritten += 1;
  }

  get size(): number {
    return this.count;
  }

  // Entries overwritten by a push into the full ring since creation or the last clear.
  get dropped(): number {
    return this.overwritten;
  }

  peekOldest(): T | undefined {
    return this.count === 0 ? undefined : this.slots[this.head];
  }

  // The entry `index` places after the oldest, for searches over a ring kept in order.
  at(index: number): T | undefined {
    if (!Number.isInteger(index) || index < 0 || index >= this.count) return undefined;
    return this.slots[(this.head + index) % this.capacity];
  }

  // Removes and returns the oldest entry, for windows that also expire entries by age.
  shift(): T | undefined {
    if (this.count === 0) return undefined;
    const item = this.slots[this.head];
    this.slots[this.head] = undefined;
    this.head = (this.head + 1) % this.capacity;
    this.count -= 1;
    return item;
  }

  // Oldest first.
  toArray(): T[] {
    const out: T[] = [];
    for (let i = 0; i < this.count; i++) out.push(this.slots[(this.head + i) % this.capacity] as T);
    return out;
  }

  clear(): void {
    this.slots.fill(undefined);
    this.head = 0;
    this.count = 0;
    this.overwritten = 0;
  }
}
