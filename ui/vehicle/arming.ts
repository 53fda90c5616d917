// Arming: telling the firmware to poll exactly a profile's PIDs, and the two checks that watch
// what the firmware and the vehicle report afterwards.
import { armingCommands, customCommands, ONE_PID, POLL } from "../protocol/commands";
import type { DeviceMessage, SupportedMessage } from "../protocol/messages";
import { expandSupportedMask } from "../protocol/parse";
import type { VehicleProfile } from "./profile";
import type { ArmingWait } from "./saved-vehicles";

export const STILL_DISCOVERING = "This adapter is still discovering. Update the firmware to poll the saved PID list.";

export const CUSTOM_NOT_TAKEN = "The adapter did not take the vehicle's custom readings.";

export interface ArmingHooks {
  linkUp(): boolean;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Shows an error in the setup view's message line.
  showError(text: string): void;
  // The link is an ELM327 adapter, which sends the driver's own requests; the interface's own
  // firmware does not.
  adapter?(): boolean;
}

export class ProfileArming {
  // Set when the last arming ended in POLL; a supported page afterwards means the firmware kept
  // discovering instead of polling.
  pollExpected = false;

  // The sequence under way. Two sequences must not interleave: the firmware adds up every MASK it
  // hears after a CLEAR, so a mix of two profiles would poll PIDs of both.
  private last: Promise<boolean> = Promise.resolve(true);
  private pending = 0;
  // A profile chosen while the link was down: armed once the interface says hello.
  private deferred: VehicleProfile | null = null;
  // Armed at a hello, and no reading has come since.
  private awaitingReadings = false;

  constructor(private readonly hooks: ArmingHooks) {}

  // True from the call until its sequence (and any queued after it) has finished: a discovery
  // started meanwhile would hear the rest of the sequence.
  get inProgress(): boolean {
    return this.pending > 0;
  }

  // Runs after any sequence already under way. Never rejects: a failed send stops the sequence,
  // says so in the message line and resolves false.
  armProfile(profile: VehicleProfile): Promise<boolean> {
    this.pending += 1;
    const next = this.last.then(() => this.send(profile));
    this.last = next;
    return next.finally(() => {
      this.pending -= 1;
    });
  }

  // What the banner says of the arming: waiting for the link, or for the first readings.
  get waiting(): ArmingWait {
    if (this.deferred) return "link";
    return this.awaitingReadings ? "readings" : null;
  }

  // Arms the profile chosen while the link was down, if it is still the active one; resolves
  // false when none waited or the arming failed.
  async greeted(active: VehicleProfile | null): Promise<boolean> {
    const profile = this.deferred;
    this.deferred = null;
    if (!profile || profile !== active) return false;
    const armed = await this.armProfile(profile);
    this.awaitingReadings = armed;
    return armed;
  }

  // The link went: nothing is waiting for its readings any more.
  linkLost(): void {
    this.awaitingReadings = false;
  }

  private async send(profile: VehicleProfile): Promise<boolean> {
    if (!this.hooks.linkUp()) {
      this.deferred = profile;
      return true;
    }
    this.deferred = null;
    const commands = armingCommands(profile);
    // Before the polling starts, so that no request with several PIDs goes out to be refused.
    if (profile.onePid === true && this.hooks.adapter?.()) commands.unshift(ONE_PID);
    this.pollExpected = commands.includes(POLL);
    for (const command of commands) {
      try {
        await this.hooks.send(command);
      } catch {
        this.pollExpected = false;
        this.hooks.showError(STILL_DISCOVERING);
        return false;
      }
    }
    if (!this.hooks.adapter?.()) return true;
    try {
      for (const command of customCommands(profile.customReadings ?? [])) await this.hooks.send(command);
    } catch {
      this.hooks.showError(CUSTOM_NOT_TAKEN);
      return false;
    }
    return true;
  }

  // Runs for every validated message before anything else looks at it; fires once per arming.
  checkStillDiscovering(message: DeviceMessage): void {
    if (message.type === "value" || message.type === "obd") this.awaitingReadings = false;
    if (!this.pollExpected || message.type !== "supported") return;
    this.pollExpected = false;
    this.hooks.showError(STILL_DISCOVERING);
  }
}

// True when the profile lacks the ECU or any of the PIDs it advertises now. PIDs the profile has
// and the vehicle no longer advertises do not count.
export function differsFromProfile(profile: VehicleProfile, ecu: number, pids: readonly number[]): boolean {
  const entry = profile.ecus.find((candidate) => candidate.id === ecu);
  if (!entry) return true;
  const supported = new Set(entry.supported);
  return pids.some((pid) => !supported.has(pid));
}

// The capability-mismatch check for one supported page while a profile is active.
export function mismatchesProfile(profile: VehicleProfile, message: SupportedMessage): boolean {
  return differsFromProfile(profile, message.ecu, expandSupportedMask(message.page, message.mask));
}
