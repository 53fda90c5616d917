// A clock that only moves when a test advances it; timers fire in due order.
import type { Clock, TimerId } from "../../kit/clock";

const settle = () => new Promise<void>((done) => setImmediate(done));

interface Timer {
  id: TimerId;
  due: number;
  every: number | null;
  callback: () => void;
}

export class FakeClock implements Clock {
  private timers: Timer[] = [];
  private nextId = 1;
  // How far the wall clock was set away from the time the timers run on.
  private wallOffset = 0;

  constructor(private current = 1_700_000_000_000) {}

  now(): number {
    return this.current + this.wallOffset;
  }

  // Sets the wall clock forward (or back, for a negative `ms`) as a time sync would: timers keep
  // their pace, only `now` jumps.
  stepWallClock(ms: number): void {
    this.wallOffset += ms;
  }

  setTimeout(callback: () => void, ms: number): TimerId {
    return this.add(callback, ms, null);
  }

  setInterval(callback: () => void, ms: number): TimerId {
    return this.add(callback, ms, Math.max(1, ms));
  }

  clearTimeout(id: TimerId): void {
    this.timers = this.timers.filter((t) => t.id !== id);
  }

  clearInterval(id: TimerId): void {
    this.clearTimeout(id);
  }

  get pending(): number {
    return this.timers.length;
  }

  // Moves time forward by `ms`, firing every timer that falls due on the way, in order.
  advance(ms: number): void {
    const end = this.current + ms;
    for (;;) {
      const next = this.timers.reduce<Timer | null>((a, t) => (a && a.due <= t.due ? a : t), null);
      if (!next || next.due > end) break;
      this.current = next.due;
      if (next.every === null) this.clearTimeout(next.id);
      else next.due += next.every;
      next.callback();
    }
    this.current = end;
  }

  // Moves time forward in 10 ms steps, letting pending promises settle before and after each
  // step, for code that awaits between its timers.
  async run(ms: number): Promise<void> {
    await settle();
    for (let t = 0; t < ms; t += 10) {
      this.advance(10);
      await settle();
    }
  }

  private add(callback: () => void, ms: number, every: number | null): TimerId {
    const id = this.nextId++;
    this.timers.push({ id, due: this.current + Math.max(0, ms), every, callback });
    return id;
  }
}
