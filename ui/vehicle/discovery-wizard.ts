// The discovery wizard's state: the step, the current discovery, Finish early, and the limit on
// the firmware's acknowledgement of START, kept by a timer of its own so that it holds whatever
// is drawn.
import type { Fuel } from "../protocol/readings";
import type { Clock, TimerId } from "../kit/clock";
import { failureText } from "../kit/failure";
import { PAUSE, START } from "../protocol/commands";
import type { DeviceMessage } from "../protocol/messages";
import { DiscoverySession } from "./discovery-session";
import { type LinkAdapter, scanEndedEmptyText } from "./link-texts";

export const ACK_LIMIT_MS = 7000;
export const NO_ACK_REASON = "Firmware did not acknowledge START";
export const NO_ACK_ERROR =
  "No discovery acknowledgement. Reconnect the device and check the firmware version, then retry.";

export type Step = 1 | 2 | 3;

export interface WizardDeps {
  clock: Clock;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Empties the live data.
  clearLive(): void;
  // The view's message line.
  setMessage(text: string, error?: boolean): void;
  // The state changed outside a call of the view's own (a timer, a device message).
  changed(): void;
  // The adapter on the open link; null for the interface.
  adapter(): LinkAdapter | null;
}

export interface DiscoveryRequest {
  readonly name: string;
  readonly rpmMax: number;
  readonly speedMax: number;
  readonly fuel?: Fuel;
}

export class DiscoveryWizard {
  session: DiscoverySession | null = null;
  stopping = false;
  private current: Step = 1;
  private ackTimer: TimerId | null = null;

  constructor(private readonly deps: WizardDeps) {}

  // A discovery that ended while the results card was open moves the wizard to its review.
  get step(): Step {
    if (this.current === 2 && this.session?.ended) this.current = 3;
    return this.current;
  }

  running(): boolean {
    return this.session !== null && !this.session.ended;
  }

  // Starts a new discovery in place of any earlier one, once the view's checks have passed.
  async start(request: DiscoveryRequest): Promise<void> {
    const { clock } = this.deps;
    this.current = 2;
    const session = new DiscoverySession(
      request.name,
      request.rpmMax,
      request.speedMax,
      request.fuel,
      this.deps.adapter(),
    );
    this.session = session;
    this.watchAcknowledgement(session);
    this.deps.clearLive();
    this.deps.setMessage("Waiting for the firmware to acknowledge discovery…");
    this.deps.changed();
    try {
      await this.deps.send(START);
    } catch (failure) {
      // A link that dropped meanwhile has ended the session with its own hint, which stays.
      if (session.ended) return;
      session.finish(false, "Could not start discovery", clock.now());
      this.deps.setMessage(failureText(failure), true);
      this.deps.changed();
    }
  }

  // "More than 7 s" after the request: the timer fires one millisecond past the limit.
  private watchAcknowledgement(session: DiscoverySession): void {
    const { clock } = this.deps;
    if (this.ackTimer !== null) clock.clearTimeout(this.ackTimer);
    this.ackTimer = clock.setTimeout(() => {
      this.ackTimer = null;
      if (this.session !== session || session.armed || session.ended) return;
      session.finish(false, NO_ACK_REASON, clock.now());
      this.deps.setMessage(NO_ACK_ERROR, true);
      this.deps.changed();
      // The discovery is over: an interface that scans all the same is stopped, so that the
      // connection bar, which follows the interface, stops saying it acquires. A send that fails
      // has nothing to add to the message above.
      void this.deps.send(PAUSE).catch(() => undefined);
    }, ACK_LIMIT_MS + 1);
  }

  async finishEarly(): Promise<void> {
    const session = this.session;
    if (!session || session.ended || this.stopping) return;
    const { clock } = this.deps;
    this.stopping = true;
    this.deps.changed();
    try {
      await this.deps.send(PAUSE);
      session.finish(false, "Finished early: unobserved readings may still be available", clock.now());
      this.deps.setMessage(
        session.canSave
          ? "Discovery finished early. Review the readings found so far, then save this vehicle profile."
          : "Discovery finished early, before any supported PID list arrived. Return to preparation to try again.",
        !session.canSave,
      );
    } catch (failure) {
      if (!session.ended) {
        session.finish(false, "Capture interrupted while stopping", clock.now());
        this.deps.setMessage(failureText(failure), true);
      }
    }
    this.stopping = false;
    this.deps.changed();
  }

  // Back to preparation; refused while a discovery runs. The ended discovery stays for review.
  back(): boolean {
    if (this.running()) return false;
    this.current = 1;
    this.deps.setMessage("");
    return true;
  }

  interrupted(reason: string): void {
    const session = this.session;
    if (!session || session.ended) return;
    session.finish(false, reason, this.deps.clock.now());
    this.deps.setMessage(`${reason}. You can save received capabilities as a partial profile or retry.`, true);
  }

  packet(message: DeviceMessage, now: number): void {
    const session = this.session;
    if (!session) return;
    session.accept(message, now);
    if (message.type !== "session") return;
    if (message.state === "started" && !session.ended) {
      this.deps.setMessage("Discovery acknowledged. Collecting vehicle capabilities for up to 60 seconds.");
    } else if (message.state === "expired" && session.ended) {
      if (session.canSave) {
        this.deps.setMessage("Discovery finished. Review the available readings, then save this vehicle profile.");
      } else {
        this.deps.setMessage(scanEndedEmptyText(session.adapter), true);
      }
    }
  }

  stageText(): string {
    const session = this.session;
    if (!session) return "READY";
    if (session.ended) return "REVIEW";
    return session.armed ? "DISCOVERING" : "WAITING";
  }
}
