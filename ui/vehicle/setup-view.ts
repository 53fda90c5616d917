// The vehicle setup view: draws the discovery wizard, its message line, the saved vehicles and
// the vehicle banner, and turns clicks into their actions. The state lives in the active vehicle
// and the wizard.
import type { Clock } from "../kit/clock";
import { find, setFlag, setOptionalAttr, setText } from "../kit/dom";
import type { KeyValueStore } from "../kit/local-store";
import type { DeviceMessage } from "../protocol/messages";
import { ActiveVehicle } from "./active-vehicle";
import { ProfileArming, STILL_DISCOVERING } from "./arming";
import { DiscoveryProgress, DiscoverySummary } from "./discovery-summary";
import type { DiscoverySession } from "./discovery-session";
import { DiscoveryWizard, type Step } from "./discovery-wizard";
import type { VehicleProfile } from "./profile";
import { prefixedFailure } from "./profile-store";
import { bannerText, localDate, SavedVehicleList } from "./saved-vehicles";
import type { CatalogViewHooks, CreateVehicleCloud, VehicleCloud } from "../kit/vehicle-catalog";

export const STORE_DISABLED = " Profile storage could not be loaded; saving is disabled to preserve the existing data.";

export interface VehicleSetupDeps {
  clock: Clock;
  // The local store that holds the saved profiles.
  store: KeyValueStore;
  connected(): boolean;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Empties the live data.
  clearLive(): void;
  navigate(view: string): void;
  // The view's state changed: what others draw from it (the banner, the gauge ceilings, the
  // learning panel) is due for drawing.
  changed?(): void;
  // A new random version-4 UUID for each profile built here.
  newId?(): string;
  // The account card and the catalog block, built from the view's hooks.
  cloud?: CreateVehicleCloud<VehicleProfile>;
  formatDate?(ms: number): string;
  // The VIN the vehicle reported and that passed its checks, offered as the profile's identity.
  vin?(): string | null;
}

const FIELD_IDS = [
  "vehicle-name",
  "rpm-limit",
  "speed-limit",
  "vehicle-make",
  "vehicle-model",
  "vehicle-year",
  "vehicle-engine",
] as const;

function setHidden(element: HTMLElement, hidden: boolean): void {
  if (element.hidden !== hidden) element.hidden = hidden;
}

function setState(element: HTMLButtonElement | HTMLInputElement, disabled: boolean, hidden = false): void {
  if (element.disabled !== disabled) element.disabled = disabled;
  setHidden(element, hidden);
}

// An empty field reads as 0, which then fails the range check.
function readNumber(input: HTMLInputElement): number {
  return Number(input.value.trim());
}

// The elements the view draws into, looked up once its markup is in the page.
interface SetupElements {
  section: HTMLElement;
  banner: HTMLElement;
  progress: DiscoveryProgress;
  summary: DiscoverySummary;
  savedList: SavedVehicleList;
}

export class VehicleSetupView {
  readonly vehicle: ActiveVehicle;
  readonly wizard: DiscoveryWizard;
  busy = false;
  private message = { text: "", error: false };
  private readonly arming: ProfileArming;
  private readonly newId: () => string;
  private ui: SetupElements | null = null;
  private readonly cloud: VehicleCloud<VehicleProfile> | null;
  // The discovery last saved on this computer and the id it was saved under: saving it again
  // (here or to the catalog) updates that profile instead of adding a second one.
  private saved: { session: DiscoverySession; id: string } | null = null;
  // The discovery being saved to the catalog, while that runs.
  private catalogSave: DiscoverySession | null = null;

  constructor(private readonly deps: VehicleSetupDeps) {
    this.newId = deps.newId ?? (() => crypto.randomUUID());
    this.vehicle = new ActiveVehicle(deps.store);
    if (this.vehicle.loadFailure) this.setMessage(this.vehicle.loadFailure, true);
    this.wizard = new DiscoveryWizard({
      clock: deps.clock,
      send: (command) => deps.send(command),
      clearLive: () => deps.clearLive(),
      setMessage: (text, error) => this.setMessage(text, error),
      changed: () => this.changed(),
    });
    this.arming = new ProfileArming({
      connected: () => deps.connected(),
      send: (command) => deps.send(command),
      showError: (text) => this.setMessage(text, true),
    });
    this.cloud = deps.cloud?.(this.catalogHooks()) ?? null;
  }

  get session(): DiscoverySession | null {
    return this.wizard.session;
  }

  get step(): Step {
    return this.wizard.step;
  }

  get active(): VehicleProfile | null {
    return this.vehicle.active;
  }

  get profiles(): VehicleProfile[] {
    return this.vehicle.profiles;
  }

  get mismatch(): boolean {
    return this.vehicle.mismatch;
  }

  set mismatch(seen: boolean) {
    this.vehicle.mismatch = seen;
  }

  private catalogHooks(): CatalogViewHooks<VehicleProfile> {
    return {
      busy: () => this.busy,
      setBusy: (busy) => {
        this.busy = busy;
      },
      running: () => this.running(),
      showMessage: (text, error) => this.setMessage(text, error),
      render: () => this.changed(),
      adoptProfile: (profile) => this.adoptProfile(profile),
      clearLive: () => this.deps.clearLive(),
      // A failed arming has said so in the message line; failing here keeps the flow from
      // replacing that with its own success.
      arm: async (profile) => {
        if (!(await this.arming.armProfile(profile))) throw new Error(STILL_DISCOVERING);
      },
      navigate: (view) => this.deps.navigate(view),
    };
  }

  // Once the view's section and banner are in the page: finds them and attaches the handlers.
  attach(root: ParentNode = document): void {
    const section = find(root, "vehicle");
    const inside = (id: string) => find(section, id);
    this.ui = {
      section,
      banner: find(root, "vehicle-banner"),
      progress: new DiscoveryProgress(inside("learn-progress")),
      summary: new DiscoverySummary(inside("learn-summary")),
      savedList: new SavedVehicleList(inside("profile-list"), this.deps.formatDate ?? localDate),
    };
    this.button("learn-start").addEventListener("click", () => void this.startDiscovery());
    this.button("learn-finish").addEventListener("click", () => void this.finishEarly());
    this.button("learn-back").addEventListener("click", () => this.back());
    this.button("learn-save").addEventListener("click", () => this.saveLocally());
    this.button("learn-cloud").addEventListener("click", () => void this.saveToCatalog());
    inside("profile-list").addEventListener("click", (event) => {
      const target = (event.target as Element | null)?.closest<HTMLElement>("[data-use-profile]");
      if (target) void this.useProfile(target.dataset.useProfile ?? "");
    });
    if (this.cloud) {
      this.cloud.attach(section);
      void this.cloud.start();
    }
  }

  // Stores a catalog profile at the front (unless the stored list could not be read) and makes it
  // the active one. A discovery saved to the catalog replaces its earlier local copy.
  private adoptProfile(profile: VehicleProfile): void {
    const session = this.catalogSave;
    const replaced = session !== null && this.saved?.session === session ? this.saved.id : null;
    this.vehicle.save(profile, replaced);
    if (session && this.vehicle.storeLoaded) this.saved = { session, id: profile.id };
  }

  private byId<T extends HTMLElement = HTMLElement>(id: string): T {
    if (!this.ui) throw new Error("The vehicle setup view is not attached");
    return find<T>(this.ui.section, id);
  }

  private button(id: string): HTMLButtonElement {
    return this.byId<HTMLButtonElement>(id);
  }

  private input(id: string): HTMLInputElement {
    return this.byId<HTMLInputElement>(id);
  }

  private setMessage(text: string, error = false): void {
    this.message = { text, error };
  }

  // Draws the view now and tells the others that depend on it.
  private changed(): void {
    this.render();
    this.deps.changed?.();
  }

  // --- hooks for the rest of the window ---

  running(): boolean {
    return this.wizard.running();
  }

  profile(): VehicleProfile | null {
    return this.vehicle.profile();
  }

  initialView(): string {
    return this.vehicle.initialView();
  }

  async armActive(): Promise<void> {
    const active = this.vehicle.active;
    if (active) await this.arming.armProfile(active);
  }

  // A flow that may arm the firmware is under way: a scan started now would hear its commands.
  holdsScan(): boolean {
    return this.busy || this.arming.inProgress;
  }

  interrupted(reason: string): void {
    this.wizard.interrupted(reason);
  }

  // Every validated device message, in the order the live store dispatches them. Draws nothing
  // itself; it asks for the next render.
  packet(message: DeviceMessage, now: number): void {
    this.arming.checkStillDiscovering(message);
    this.wizard.packet(message, now);
    if (message.type === "supported") this.vehicle.check(message);
    this.deps.changed?.();
  }

  // --- wizard actions ---

  async startDiscovery(): Promise<void> {
    if (this.holdsScan()) return;
    const name = this.input("vehicle-name").value.trim();
    const rpmMax = readNumber(this.input("rpm-limit"));
    const speedMax = readNumber(this.input("speed-limit"));
    if (!name) return this.refuse("Give this vehicle a name before starting discovery.");
    const limitsOk =
      Number.isFinite(rpmMax) &&
      Number.isFinite(speedMax) &&
      rpmMax >= 1000 &&
      rpmMax <= 20000 &&
      speedMax >= 20 &&
      speedMax <= 400;
    if (!limitsOk) return this.refuse("Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.");
    if (!this.deps.connected()) return this.refuse("Connect the serial interface first.");
    const diesel = this.byId("vehicle-fuel").querySelector<HTMLInputElement>('input[value="diesel"]')?.checked;
    const fuel = diesel ? "diesel" : "petrol";
    await this.wizard.start({ name, rpmMax, speedMax, fuel });
  }

  private refuse(text: string): void {
    this.setMessage(text, true);
    this.render();
  }

  finishEarly(): Promise<void> {
    return this.wizard.finishEarly();
  }

  back(): void {
    if (!this.wizard.back()) return;
    this.render();
    this.input("vehicle-name").focus();
  }

  saveLocally(): void {
    const session = this.session;
    if (!session?.canSave || this.busy || !this.vehicle.storeLoaded) return;
    this.busy = true;
    try {
      const again = this.saved?.session === session ? this.saved.id : null;
      const built = session.profile(again ?? this.newId(), this.deps.clock.now());
      // Saved before (to the catalog, perhaps under the catalog's name): the name stays.
      const name = (again !== null ? this.vehicle.find(again)?.name : undefined) ?? built.name;
      const vin = this.offeredVin();
      const profile = { ...built, name, ...(vin ? { vin } : {}) };
      this.vehicle.save(profile);
      this.saved = { session, id: profile.id };
      this.setMessage(`Saved ${profile.name} on this computer.`);
      this.deps.navigate("overview");
    } catch (failure) {
      this.setMessage(`Profile could not be saved: ${prefixedFailure(failure)}`, true);
    }
    this.busy = false;
    this.changed();
  }

  private offeredVin(): string | null {
    const vin = this.deps.vin?.() ?? null;
    return vin && this.input("vehicle-use-vin").checked ? vin : null;
  }

  async saveToCatalog(): Promise<void> {
    const session = this.session;
    if (!this.cloud || !session?.canSave || this.busy) return;
    const visibility = this.byId("vehicle-visibility").querySelector<HTMLInputElement>('input[value="published"]')
      ?.checked
      ? "published"
      : "private";
    this.catalogSave = session;
    try {
      await this.cloud.saveToCatalog(
        {
          make: this.input("vehicle-make").value,
          model: this.input("vehicle-model").value,
          year: this.input("vehicle-year").value,
          engine: this.input("vehicle-engine").value,
          visibility,
        },
        (id) => session.profile(id, this.deps.clock.now()),
        this.newId,
      );
    } finally {
      this.catalogSave = null;
    }
  }

  // Busy holds Discover, Use and Start back until the profile is armed; should a discovery run
  // all the same, it is neither armed over nor navigated away from.
  async useProfile(id: string): Promise<void> {
    const profile = this.vehicle.find(id);
    if (!profile || this.running() || this.busy) return;
    this.busy = true;
    this.changed();
    try {
      this.vehicle.use(profile);
      this.deps.clearLive();
      const armed = await this.arming.armProfile(profile);
      // A failed arming keeps its error in the message line.
      if (armed && !this.running()) {
        this.setMessage(`Using ${profile.name}. The adapter will poll this vehicle’s saved PIDs.`);
        this.deps.navigate("overview");
      }
    } catch (failure) {
      this.setMessage(prefixedFailure(failure), true);
    }
    this.busy = false;
    this.changed();
  }

  // --- drawing ---

  // What is drawn whichever view is shown: the banner.
  renderAlways(): void {
    this.renderBanner();
  }

  // The whole view, banner included.
  render(): void {
    const ui = this.ui;
    if (!ui) return;
    const now = this.deps.clock.now();
    const session = this.session;
    const step = this.wizard.step;
    const running = this.running();
    const canSave = session?.canSave ?? false;
    const connected = this.deps.connected();
    const storeLoaded = this.vehicle.storeLoaded;

    setHidden(this.byId("setup-prepare"), step !== 1);
    setHidden(this.byId("setup-results"), step === 1);
    for (const item of ui.section.querySelectorAll<HTMLElement>(".setup-steps [data-step]")) {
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
    this.renderResultTexts(step, canSave);

    setState(this.button("learn-back"), false, running);
    setState(this.button("learn-finish"), !running || !session?.armed || this.wizard.stopping, !running);
    setState(this.button("learn-save"), !canSave || this.busy || running || !storeLoaded, step !== 3 || !canSave);
    setState(this.button("learn-cloud"), !this.cloud || !canSave || this.busy || running);
    setState(this.button("learn-start"), !connected || running || this.holdsScan());
    for (const id of FIELD_IDS) setState(this.input(id), running);
    const vin = this.deps.vin?.() ?? null;
    setHidden(this.byId("vehicle-vin-offer"), vin === null);
    setText(this.byId("vehicle-vin"), vin ?? "");

    const message = this.byId("setup-message");
    setText(message, this.message.text + (storeLoaded ? "" : STORE_DISABLED));
    setFlag(message, "setup-error", this.message.error);
    setFlag(message, "muted", !this.message.error);

    setText(this.byId("learn-stage"), this.wizard.stageText());
    ui.progress.draw(session, now);
    ui.summary.draw(session);
    ui.savedList.draw(this.profiles, this.vehicle.active?.id ?? null, running || this.busy);
    this.cloud?.draw();
    this.renderBanner();
  }

  private renderResultTexts(step: Step, canSave: boolean): void {
    let title = "Getting to know your vehicle";
    let help = "Keep the adapter connected and the ignition on.";
    if (step === 3 && canSave) {
      title = "Your vehicle profile is ready";
      const name = this.input("vehicle-name").value.trim();
      help = `Review the signals found for ${name}, then save to open your dashboard.`;
    } else if (step === 3) {
      title = "We couldn’t discover this vehicle";
      help = "Check the connection and adapter switches, then return to preparation to try again.";
    }
    setText(this.byId("setup-result-title"), title);
    setText(this.byId("setup-result-help"), help);
  }

  private renderBanner(): void {
    const banner = this.ui?.banner;
    if (!banner) return;
    const { active, mismatch } = this.vehicle;
    setHidden(banner, active === null);
    setFlag(banner, "setup-error", active !== null && mismatch);
    if (active) setText(banner, bannerText(active, mismatch));
  }
}
