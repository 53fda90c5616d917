import type { TimerId } from "../../kit/clock";
import { FakeClock } from "./fake-clock";

// A hidden page's timers: each fires a little past the first whole second after it is due, and
// an interval's repeat counts from that fire.
export class HiddenPageClock extends FakeClock {
  private readonly chains = new Map<TimerId, { current: TimerId }>();

  override setTimeout(callback: () => void, ms: number): TimerId {
    const due = this.now() + ms;
    return super.setTimeout(callback, Math.ceil(due / 1000) * 1000 + 2 - this.now());
  }

  override setInterval(callback: () => void, ms: number): TimerId {
    const chain = { current: 0 };
    const fire = () => {
      chain.current = this.setTimeout(fire, ms);
      callback();
    };
    chain.current = this.setTimeout(fire, ms);
    this.chains.set(chain.current, chain);
    return chain.current;
  }

  override clearInterval(id: TimerId): void {
    this.clearTimeout(this.chains.get(id)?.current ?? id);
    this.chains.delete(id);
  }
}
