// The list of vehicles saved on this computer, and the banner that names the active one.
import { counted } from "../kit/count";
import { formatHex } from "../protocol/format";
import { DrawnContent, el } from "./dom";
import type { VehicleProfile } from "./profile";

export const NO_SAVED_VEHICLES =
  "No saved vehicles yet. Run discovery and review the results to create your first profile.";
export const USE_PROFILE = "I connected this vehicle · Use profile";

export function profileFacts(profile: VehicleProfile, formatDate: (ms: number) => string): string {
  const advertised = profile.ecus.reduce((total, ecu) => total + ecu.supported.length, 0);
  const window = profile.complete ? "Full discovery window" : "Partial discovery";
  return `${counted(profile.ecus.length, "ECU")} · ${counted(advertised, "advertised ECU/PID")} · ${window} · ${formatDate(profile.createdAt)}`;
}

export const localDate = (ms: number): string => new Date(ms).toLocaleDateString();

function profileCard(profile: VehicleProfile, selected: boolean, running: boolean, facts: string): HTMLElement {
  const title = el("h3", "profile-title", profile.name);
  if (selected) title.append(" ", el("span", "protocol-badge", "SELECTED"));
  const use = el("button", "secondary", USE_PROFILE);
  use.type = "button";
  use.dataset.useProfile = profile.id;
  use.disabled = running;
  return el(
    "article",
    "card profile-card",
    title,
    el("p", "profile-facts", facts),
    el("p", "footnote muted", "500 kbit/s · 11-bit CAN · saved on this computer"),
    use,
  );
}

export class SavedVehicleList {
  private readonly content: DrawnContent;

  constructor(
    container: HTMLElement,
    private readonly formatDate: (ms: number) => string = localDate,
  ) {
    this.content = new DrawnContent(container);
  }

  draw(profiles: readonly VehicleProfile[], activeId: string | null, running: boolean): void {
    if (profiles.length === 0) {
      this.content.draw("empty", () => [el("p", "card empty-state", NO_SAVED_VEHICLES)]);
      return;
    }
    const rows = profiles.map((profile) => ({
      profile,
      selected: profile.id === activeId,
      facts: profileFacts(profile, this.formatDate),
    }));
    const key = JSON.stringify([
      running,
      rows.map((row) => [row.profile.id, row.profile.name, row.selected, row.facts]),
    ]);
    this.content.draw(key, () => rows.map((row) => profileCard(row.profile, row.selected, running, row.facts)));
  }
}

// What the banner says while an arming waits: for the link to come up, or for its first readings.
export type ArmingWait = "link" | "readings" | null;

const WAIT_TEXTS = {
  link: "Polls its saved PIDs once the interface is connected.",
  readings: "The adapter polls its saved PIDs; waiting for the first readings.",
} as const;

export function bannerText(profile: VehicleProfile, mismatch: boolean, waiting: ArmingWait = null): string {
  const window = profile.complete ? "full-window" : "partial";
  const tail = mismatch
    ? "New capabilities differ from this profile; confirm the connected vehicle or run onboarding again."
    : waiting
      ? WAIT_TEXTS[waiting]
      : "Showing discovered sensors; live replies remain authoritative.";
  return `${profile.name} · saved ${window} profile · ECU ${formatHex(profile.primaryEcu, 3)} · ${tail}`;
}
