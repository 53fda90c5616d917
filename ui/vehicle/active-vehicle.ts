// The saved vehicles and the one in use: what the rest of the window asks about (the gauge
// ceilings, the learning panel's vehicle, the start-up view) and the capability check against it.
import type { KeyValueStore } from "../kit/local-store";
import type { StatusMessage, SupportedMessage } from "../protocol/messages";
import { mismatchesProfile } from "./arming";
import type { VehicleProfile } from "./profile";
import { loadProfiles, prefixedFailure, saveProfile } from "./profile-store";

export class ActiveVehicle {
  profiles: VehicleProfile[] = [];
  // False when the stored list could not be read: nothing may write it then.
  readonly storeLoaded: boolean = true;
  // Why the stored list could not be read, as the message line says it.
  readonly loadFailure: string | null = null;
  active: VehicleProfile | null = null;
  // The interface advertises PIDs the active profile does not hold.
  mismatch = false;

  constructor(private readonly store: KeyValueStore) {
    try {
      this.profiles = loadProfiles(store);
    } catch (failure) {
      this.storeLoaded = false;
      this.loadFailure = `Local profiles could not be loaded: ${prefixedFailure(failure)}. Existing storage has not been overwritten.`;
    }
  }

  profile(): VehicleProfile | null {
    return this.active;
  }

  initialView(): string {
    return this.profiles.length > 0 ? "overview" : "vehicle";
  }

  find(id: string): VehicleProfile | undefined {
    return this.profiles.find((candidate) => candidate.id === id);
  }

  // Makes `profile` the one in use; a new choice starts with no mismatch seen.
  use(profile: VehicleProfile): void {
    this.active = profile;
    this.mismatch = false;
  }

  // Stores `profile` at the front in place of `replaced` (if any) and uses it. Throws when the
  // store refuses it; skips storing while the stored list could not be read.
  save(profile: VehicleProfile, replaced: string | null = null): void {
    if (this.storeLoaded) {
      const others = this.profiles.filter((saved) => saved.id !== replaced);
      this.profiles = saveProfile(this.store, others, profile);
    }
    this.use(profile);
  }

  // The adapter fell back to one PID a request for the vehicle in use: its profile remembers it,
  // so the next connection asks that way from the start.
  noteStatus(message: StatusMessage): void {
    const active = this.active;
    if (!active || message.one_pid !== true || active.onePid === true) return;
    const mismatch = this.mismatch;
    try {
      this.save({ ...active, onePid: true }, active.id);
      // Still the same vehicle: what was seen of it stands.
      this.mismatch = mismatch;
    } catch {
      // The store refused it: the adapter finds out again on the next connection.
    }
  }

  check(message: SupportedMessage): void {
    if (this.active && mismatchesProfile(this.active, message)) this.mismatch = true;
  }
}
