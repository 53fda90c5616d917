// When the next reconnect attempt runs: after 1 s, then 2, 4, 8 … s, never more than 30 s apart,
// so a cable that stays out costs one port listing every half minute.
import type { Clock, TimerId } from "../kit/clock";

export const FIRST_DELAY_MS = 1000;
export const MAX_DELAY_MS = 30_000;

// The wait before attempt `attempt` (0 for the first).
export function backoffDelay(attempt: number): number {
  // 2^15 s is far past the cap; keeps the power finite for any attempt count.
  return Math.min(MAX_DELAY_MS, FIRST_DELAY_MS * 2 ** Math.min(attempt, 15));
}

// Runs `attempt` on the backoff schedule until it reports success or the policy is cancelled.
// An attempt still running when cancelled finishes, but nothing is scheduled after it.
export class ReconnectPolicy {
  private timer: TimerId | null = null;
  private attempts = 0;
  private running = false;
  // Moves on at every start and cancel: an attempt that outlived its run schedules nothing.
  private epoch = 0;

  constructor(
    private readonly clock: Clock,
    // True when the link is back; false (or a rejection) to try again later.
    private readonly attempt: () => Promise<boolean>,
  ) {}

  get active(): boolean {
    return this.running;
  }

  start(): void {
    this.cancel();
    this.running = true;
    this.attempts = 0;
    this.schedule();
  }

  cancel(): void {
    this.epoch += 1;
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.running = false;
  }

  // The wait before the next attempt, for the notice.
  nextDelay(): number {
    return backoffDelay(this.attempts);
  }

  private schedule(): void {
    this.timer = this.clock.setTimeout(() => void this.run(), backoffDelay(this.attempts));
  }

  private async run(): Promise<void> {
    const epoch = this.epoch;
    this.timer = null;
    this.attempts += 1;
    const done = await this.attempt().catch(() => false);
    if (epoch !== this.epoch) return;
    if (done) this.running = false;
    else this.schedule();
  }
}
