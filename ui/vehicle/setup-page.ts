// The vehicle setup view's elements: draws a state into them and reads the driver's fields.
import { find, setFlag, setOptionalAttr, setText } from "../kit/dom";
import { CLOUD_NOT_CONFIGURED, type CatalogSaveForm } from "../kit/vehicle-catalog";
import { DiscoveryProgress, DiscoverySummary } from "./discovery-summary";
import type { DiscoverySession } from "./discovery-session";
import type { Step } from "./discovery-wizard";
import { compatibilityText, discoveryFailedHelp, type LinkAdapter, switchesCheck } from "./link-texts";
import type { VehicleProfile } from "./profile";
import { type ArmingWait, bannerText, localDate, SavedVehicleList } from "./saved-vehicles";

export const STORE_DISABLED = " Profile storage could not be loaded; saving is disabled to preserve the existing data.";

const FIELD_IDS = [
  "vehicle-name",
  "rpm-limit",
  "speed-limit",
  "vehicle-make",
  "vehicle-model",
  "vehicle-year",
  "vehicle-engine",
] as const;

// Everything one drawing of the view shows.
export interface SetupState {
  readonly now: number;
  readonly session: DiscoverySession | null;
  readonly step: Step;
  readonly running: boolean;
  readonly connected: boolean;
  readonly storeLoaded: boolean;
  readonly busy: boolean;
  // A flow that may arm the firmware is under way.
  readonly holdsScan: boolean;
  // The discovery is being told to stop.
  readonly stopping: boolean;
  // A cloud catalog is built in: false in tests and builds without one.
  readonly cloud: boolean;
  // It has a project to sign in to.
  readonly cloudConfigured: boolean;
  readonly message: { readonly text: string; readonly error: boolean };
  readonly stage: string;
  readonly profiles: readonly VehicleProfile[];
  readonly active: VehicleProfile | null;
  // The VIN the vehicle reported, offered as the profile's identity.
  readonly vin: string | null;
  // The adapter on the open link; null for the interface or no link.
  readonly adapter: LinkAdapter | null;
}

function setHidden(element: HTMLElement, hidden: boolean): void {
  if (element.hidden !== hidden) element.hidden = hidden;
}

function setState(element: HTMLButtonElement | HTMLInputElement, disabled: boolean, hidden = false): void {
  if (element.disabled !== disabled) element.disabled = disabled;
  setHidden(element, hidden);
}

export class SetupPage {
  readonly section: HTMLElement;
  private readonly banner: HTMLElement;
  private readonly bannerLine: HTMLElement;
  // In the banner while the scan is paused: the way back to live data.
  readonly bannerResume: HTMLButtonElement;
  private readonly progress: DiscoveryProgress;
  private readonly summary: DiscoverySummary;
  private readonly savedList: SavedVehicleList;

  constructor(root: ParentNode, formatDate: (ms: number) => string = localDate) {
    this.section = find(root, "vehicle");
    this.banner = find(root, "vehicle-banner");
    this.bannerLine = document.createElement("span");
    this.bannerLine.className = "banner-text";
    this.banner.replaceChildren(this.bannerLine);
    this.bannerResume = document.createElement("button");
    this.bannerResume.type = "button";
    this.bannerResume.className = "secondary banner-action";
    this.bannerResume.textContent = "Resume live data";
    this.progress = new DiscoveryProgress(this.byId("learn-progress"));
    this.summary = new DiscoverySummary(this.byId("learn-summary"));
    this.savedList = new SavedVehicleList(this.byId("profile-list"), formatDate);
  }

  byId<T extends HTMLElement = HTMLElement>(id: string): T {
    return find<T>(this.section, id);
  }

  button(id: string): HTMLButtonElement {
    return this.byId<HTMLButtonElement>(id);
  }

  input(id: string): HTMLInputElement {
    return this.byId<HTMLInputElement>(id);
  }

  text(id: string): string {
    return this.input(id).value.trim();
  }

  // An empty field reads as 0, which then fails the range check.
  number(id: string): number {
    return Number(this.text(id));
  }

  // A field the driver must mend: its text beside it, and the field focused and in view (opened
  // first when it sits in a closed section).
  showFieldError(id: string, text: string): void {
    this.clearFieldErrors();
    const input = this.input(id);
    const error = this.byId(`${id}-error`);
    error.textContent = text;
    error.hidden = false;
    input.setAttribute("aria-invalid", "true");
    const details = input.closest("details");
    if (details && !details.open) details.open = true;
    input.focus();
    input.scrollIntoView?.({ block: "center" });
  }

  clearFieldErrors(): void {
    for (const error of this.section.querySelectorAll<HTMLElement>(".field-error:not([hidden])")) {
      error.hidden = true;
      error.textContent = "";
    }
    for (const input of this.section.querySelectorAll<HTMLElement>('[aria-invalid="true"]')) {
      input.removeAttribute("aria-invalid");
    }
  }

  catalogFields(): CatalogSaveForm {
    const published = this.byId("vehicle-visibility").querySelector<HTMLInputElement>('input[value="published"]');
    return {
      make: this.input("vehicle-make").value,
      model: this.input("vehicle-model").value,
      year: this.input("vehicle-year").value,
      engine: this.input("vehicle-engine").value,
      visibility: published?.checked ? "published" : "private",
    };
  }

  draw(state: SetupState): void {
    const { session, step, running, connected, storeLoaded, busy } = state;
    const canSave = session?.canSave ?? false;
    setHidden(this.byId("setup-prepare"), step !== 1);
    setHidden(this.byId("setup-results"), step === 1);
    for (const item of this.section.querySelectorAll<HTMLElement>(".setup-steps [data-step]")) {
      const position = Number(item.dataset.step);
      setFlag(item, "current", position === step);
      setFlag(item, "complete", position < step);
      setOptionalAttr(item, "aria-current", position === step ? "step" : null);
    }
    setText(
      this.byId("setup-connection"),
      connected ? "Adapter connected · Ready to discover" : "Connect your adapter above to continue",
    );
    setText(this.byId("setup-step-label"), step === 3 ? "STEP 3 OF 3" : "STEP 2 OF 3");
    this.drawResultTexts(step, canSave, state.adapter);

    setState(this.button("learn-back"), false, running);
    setState(this.button("learn-finish"), !running || !session?.armed || state.stopping, !running);
    setState(this.button("learn-save"), !canSave || busy || running || !storeLoaded, step !== 3 || !canSave);
    const catalog = this.button("learn-cloud");
    setState(catalog, !state.cloud || !state.cloudConfigured || !canSave || busy || running);
    setOptionalAttr(catalog, "title", state.cloud && !state.cloudConfigured ? CLOUD_NOT_CONFIGURED : null);
    setState(this.button("learn-start"), !connected || running || state.holdsScan);
    for (const id of FIELD_IDS) setState(this.input(id), running);
    setHidden(this.byId("vehicle-vin-offer"), state.vin === null);
    const check = switchesCheck(state.adapter);
    const switches = this.byId("setup-check-switches");
    setText(switches.querySelector("strong")!, check.title);
    setText(switches.querySelector("span")!, check.detail);
    setText(this.byId("setup-compat"), compatibilityText(state.adapter));
    setText(this.byId("vehicle-vin"), state.vin ?? "");

    const message = this.byId("setup-message");
    setText(message, state.message.text + (storeLoaded ? "" : STORE_DISABLED));
    setFlag(message, "setup-error", state.message.error);
    setFlag(message, "muted", !state.message.error);

    setText(this.byId("learn-stage"), state.stage);
    this.progress.draw(session, state.now);
    this.summary.draw(session);
    this.savedList.draw(state.profiles, state.active?.id ?? null, running || busy);
  }

  private drawResultTexts(step: Step, canSave: boolean, adapter: LinkAdapter | null): void {
    let title = "Getting to know your vehicle";
    let help = "Keep the adapter connected and the ignition on.";
    if (step === 3 && canSave) {
      title = "Your vehicle profile is ready";
      help = `Review the signals found for ${this.text("vehicle-name")}, then save to open your dashboard.`;
    } else if (step === 3) {
      title = "We couldn’t discover this vehicle";
      help = discoveryFailedHelp(adapter);
    }
    setText(this.byId("setup-result-title"), title);
    setText(this.byId("setup-result-help"), help);
  }

  drawBanner(active: VehicleProfile | null, mismatch: boolean, waiting: ArmingWait, paused: boolean): void {
    setHidden(this.banner, active === null);
    setFlag(this.banner, "setup-error", active !== null && mismatch);
    if (active) setText(this.bannerLine, bannerText(active, mismatch, waiting));
    const resumable = active !== null && paused;
    if (resumable !== this.bannerResume.isConnected) {
      if (resumable) this.banner.append(" ", this.bannerResume);
      else this.banner.replaceChildren(this.bannerLine);
    }
  }
}
