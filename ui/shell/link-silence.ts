// The waits on the interface that no reply would leave open for ever: the first line after the
// link opened (5 s), and the scan's acknowledgement after START (7 s, the discovery's own limit).
// When one runs out, the notice line says so.
import type { Clock, TimerId } from "../kit/clock";

// A powered interface answers at once and sends a status at least every second.
export const FIRST_LINE_LIMIT_MS = 5000;
export const START_ACK_LIMIT_MS = 7000;

export const silentPortNotice = (port: string): string =>
  `Nothing is arriving from ${port}. Is this the interface, and is it powered?`;
export const NO_START_ACK_NOTICE =
  "The interface did not acknowledge START within 7 seconds. Check that it is powered and its firmware is running, then try again.";

export class LinkSilence {
  private firstLine: TimerId | undefined;
  private startAck: TimerId | undefined;

  constructor(
    private readonly clock: Clock,
    private readonly showError: (text: string) => void,
  ) {}

  // A link to `port` is opening: its first line is due within the limit.
  opening(port: string): void {
    this.stop();
    this.firstLine = this.clock.setTimeout(() => {
      this.firstLine = undefined;
      this.showError(silentPortNotice(port));
    }, FIRST_LINE_LIMIT_MS);
  }

  // A line of the current link arrived.
  heard(): void {
    this.clear("firstLine");
  }

  // START went out: its acknowledgement is due within the limit.
  started(): void {
    this.clear("startAck");
    this.startAck = this.clock.setTimeout(() => {
      this.startAck = undefined;
      this.showError(NO_START_ACK_NOTICE);
    }, START_ACK_LIMIT_MS);
  }

  // The scan's session message arrived.
  acknowledged(): void {
    this.clear("startAck");
  }

  // The link ended or was closed: nothing is awaited any more.
  stop(): void {
    this.clear("firstLine");
    this.clear("startAck");
  }

  private clear(which: "firstLine" | "startAck"): void {
    const id = this[which];
    if (id !== undefined) this.clock.clearTimeout(id);
    this[which] = undefined;
  }
}
