// The saved vehicle profiles in the local store: newest first, at most 50, unique ids. A list that
// could not be read is never written over; the caller disables saving instead.
import { failureText } from "../kit/failure";
import { readJson, writeText, type KeyValueStore } from "../kit/local-store";
import { isValidProfile, type VehicleProfile } from "./profile";

export const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
export const PROFILE_LIMIT = 50;

// A failure whose text is shown as it stands: the JSON reader's description or the store's own
// refusal. Our own checks throw a plain Error and read "Error: " + message.
export class StoreFailure extends Error {}

// The failure as the message line shows it.
export function prefixedFailure(failure: unknown): string {
  return failure instanceof StoreFailure ? failure.message : failureText(failure);
}

function hasUniqueIds(profiles: readonly VehicleProfile[]): boolean {
  return new Set(profiles.map((profile) => profile.id)).size === profiles.length;
}

export function loadProfiles(store: KeyValueStore): VehicleProfile[] {
  const read = readJson(store, PROFILES_KEY);
  if (read.kind === "absent") return [];
  if (read.kind === "unreadable") throw new StoreFailure(read.reason);
  const value = read.value;
  if (!Array.isArray(value) || value.length > PROFILE_LIMIT || !value.every(isValidProfile) || !hasUniqueIds(value)) {
    throw new Error("Saved vehicle profiles have an unsupported format. They have not been changed.");
  }
  return value;
}

// Puts the profile at the front (replacing one with the same id) and writes the list; nothing is
// written unless every check passed.
export function saveProfile(
  store: KeyValueStore,
  current: readonly VehicleProfile[],
  profile: VehicleProfile,
): VehicleProfile[] {
  if (!isValidProfile(profile)) throw new Error("The vehicle profile is incomplete or invalid.");
  const next = [profile, ...current.filter((saved) => saved.id !== profile.id)];
  if (next.length > PROFILE_LIMIT) throw new Error("The local profile limit of 50 has been reached.");
  const failure = writeText(store, PROFILES_KEY, JSON.stringify(next));
  if (failure !== null) throw new StoreFailure(failure);
  return next;
}
