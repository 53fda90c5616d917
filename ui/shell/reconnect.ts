// Automatic reconnection: after the link was lost (not closed by the driver), watches the port
// list on the backoff schedule, reopens the link when the same adapter is back, and once the
// interface has said hello runs again what ran: the scan, the active profile's polling, a
// recording (in a new file; the old one was closed at the loss).
import type { Port } from "../kit/backend";
import type { Clock } from "../kit/clock";
import { failureText } from "../kit/failure";
import type { DeviceMessage } from "../protocol/messages";
import { type Activity, LinkActivity } from "./link-activity";
import { findReturnedPort, type LostPort } from "./port-match";
import { isPortList } from "./port-picker";
import { ReconnectPolicy } from "./reconnect-policy";

export const RECONNECTED_NOTICE = "Interface reconnected.";
export const RESUMED_SCAN_NOTICE = "Interface reconnected. Scanning again.";
export const RESUMED_POLLING_NOTICE = "Interface reconnected. The adapter polls the active vehicle’s saved PIDs again.";
export const RESUMED_RECORDING_NOTICE = "Interface reconnected. Recording again, in a new file.";
export const REPLAY_ENDED_WAIT_NOTICE = "Automatic reconnection stopped for the replay. Connect again when it ends.";

// What the driver reads after a loss with reconnection off: why, and what to do.
export function manualReconnectNotice(reason: string): string {
  const sentence = /[.!?…]$/.test(reason) ? reason : `${reason}.`;
  return `${sentence} Plug it back in and press Connect, or turn on Reconnect automatically.`;
}

// What the driver reads while the wait goes on: why the link went, and when the next look is.
export function waitingNotice(reason: string, delayMs: number): string {
  return `${reason} · Reconnecting automatically when the interface is back (next try in ${delayMs / 1000} s)…`;
}

export interface ReconnectDeps {
  clock: Clock;
  // The driver's setting, read at each loss.
  enabled(): boolean;
  // The port the link is open on, as last listed; null when none is chosen.
  linkedPort(): LostPort | null;
  // Whether a recording runs now.
  recording(): boolean;
  listPorts(): Promise<unknown>;
  // Opens the link to the returned port with a fresh generation; true when it is up. `ports` is
  // the listing it was found in. Rejects with the backend's text.
  open(port: Port, ports: readonly Port[]): Promise<boolean>;
  showNotice(text: string, error?: boolean): void;
  // Starts a new recording (arming the active profile first); true when it runs.
  record(): Promise<boolean>;
  armActive(): Promise<void>;
  // Sends START; rejects with the backend's text.
  startScan(): Promise<void>;
}

// What ran when the link was lost.
export interface ResumePlan {
  readonly activity: Activity;
  readonly recording: boolean;
}

// A loss seen while the setting was off, waited for once it is turned on.
interface MissedLoss {
  readonly port: LostPort;
  readonly plan: ResumePlan;
  readonly reason: string;
}

type Phase =
  | { readonly kind: "idle" }
  // Between the loss and a reopened link.
  | { readonly kind: "waiting"; readonly port: LostPort; readonly plan: ResumePlan; readonly reason: string }
  // The link is open again; what ran resumes at the interface's hello.
  | { readonly kind: "resuming"; readonly plan: ResumePlan }
  // Running it again.
  | { readonly kind: "restoring"; readonly plan: ResumePlan };

export class AutoReconnect {
  private phase: Phase = { kind: "idle" };
  private readonly activity = new LinkActivity();
  private readonly policy: ReconnectPolicy;
  // A hello of the reopened link that came before its connect call returned.
  private earlyHello = false;
  private missed: MissedLoss | null = null;

  constructor(private readonly deps: ReconnectDeps) {
    this.policy = new ReconnectPolicy(deps.clock, () => this.attempt());
  }

  get waiting(): boolean {
    return this.phase.kind === "waiting";
  }

  // A link was opened, by the driver or by a reconnect: the interface starts idle.
  linkOpened(): void {
    this.missed = null;
    this.activity.reset();
  }

  // A command the interface accepted on the current link.
  sent(command: string): void {
    this.activity.sent(command);
  }

  // A validated device message of the current link.
  message(message: DeviceMessage): void {
    this.activity.message(message);
    if (message.type !== "hello") return;
    if (this.phase.kind === "resuming") void this.resume(this.phase.plan);
    else if (this.phase.kind === "waiting") this.earlyHello = true;
  }

  // The link ended without the driver closing it; called before anything reacts to the loss (a
  // running recording is still running). A loss while resuming keeps what the first loss left to
  // resume.
  lost(reason: string): void {
    const port = this.deps.linkedPort();
    const plan =
      this.phase.kind === "idle"
        ? { activity: this.activity.activity, recording: this.deps.recording() }
        : this.phase.plan;
    if (!this.deps.enabled()) {
      this.missed = port ? { port, plan, reason } : null;
      this.deps.showNotice(manualReconnectNotice(reason), true);
      return;
    }
    if (port) this.wait({ port, plan, reason });
  }

  // The setting was turned on: a loss it missed (the notice says to turn it on) is waited for now.
  turnedOn(): void {
    const missed = this.missed;
    this.missed = null;
    if (missed && this.phase.kind === "idle") this.wait(missed);
  }

  private wait(loss: MissedLoss): void {
    this.phase = { kind: "waiting", ...loss };
    this.policy.start();
    this.deps.showNotice(waitingNotice(loss.reason, this.policy.nextDelay()), true);
  }

  // The driver took over (Connect or Disconnect, another port, the setting turned off): nothing
  // more is tried or resumed.
  cancel(): void {
    this.missed = null;
    this.policy.cancel();
    this.phase = { kind: "idle" };
  }

  // A recording replays in the link's place: the driver took over, and a wait ends saying so.
  replayStarted(): void {
    const waited = this.waiting;
    this.cancel();
    if (waited) this.deps.showNotice(REPLAY_ENDED_WAIT_NOTICE);
  }

  private async attempt(): Promise<boolean> {
    const phase = this.phase;
    if (phase.kind !== "waiting") return true;
    const ports = await this.deps.listPorts();
    // Cancelled while the list was read: the driver's choice stands.
    if (this.phase !== phase) return true;
    const returned = isPortList(ports) ? findReturnedPort(ports, phase.port) : null;
    if (!returned) {
      this.deps.showNotice(waitingNotice(phase.reason, this.policy.nextDelay()), true);
      return false;
    }
    this.earlyHello = false;
    let open: boolean;
    try {
      open = await this.deps.open(returned, ports as Port[]);
    } catch (failure) {
      if (this.phase === phase)
        this.deps.showNotice(waitingNotice(failureText(failure), this.policy.nextDelay()), true);
      return false;
    }
    // Cancelled meanwhile: the driver's choice stands, whatever the link did.
    if (this.phase !== phase) return true;
    // The new link ended before its connect returned: look again later.
    if (!open) return false;
    this.phase = { kind: "resuming", plan: phase.plan };
    this.deps.showNotice(RECONNECTED_NOTICE);
    if (this.earlyHello) void this.resume(phase.plan);
    return true;
  }

  // Runs again what ran, in the order the driver started it: the scan first, then a recording
  // (which arms the active profile itself) or the profile's polling alone.
  private async resume(plan: ResumePlan): Promise<void> {
    const phase: Phase = { kind: "restoring", plan };
    this.phase = phase;
    this.earlyHello = false;
    try {
      if (plan.activity === "scan") await this.deps.startScan();
      if (phase !== this.phase) return;
      if (plan.recording) {
        const started = await this.deps.record();
        if (started && phase === this.phase) this.deps.showNotice(RESUMED_RECORDING_NOTICE);
      } else if (plan.activity === "polling") {
        await this.deps.armActive();
        if (phase === this.phase) this.deps.showNotice(RESUMED_POLLING_NOTICE);
      } else if (plan.activity === "scan") {
        this.deps.showNotice(RESUMED_SCAN_NOTICE);
      }
    } catch (failure) {
      this.deps.showNotice(failureText(failure), true);
    } finally {
      if (phase === this.phase) this.phase = { kind: "idle" };
    }
  }
}
