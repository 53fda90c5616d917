// The vehicle setup view: holds its message line and wires the discovery wizard, the profile
// actions and the page's elements together. The state lives in the active vehicle, the wizard
// and the actions; `SetupPage` draws it.
import type { Clock } from "../kit/clock";
import type { KeyValueStore } from "../kit/local-store";
import type { CatalogViewHooks, CreateVehicleCloud, VehicleCloud } from "../kit/vehicle-catalog";
import type { DeviceMessage } from "../protocol/messages";
import { ActiveVehicle } from "./active-vehicle";
import { ProfileArming, STILL_DISCOVERING } from "./arming";
import { CustomReadingsPanel } from "./custom-readings-panel";
import type { DiscoverySession } from "./discovery-session";
import { DiscoveryWizard, type Step } from "./discovery-wizard";
import type { LinkAdapter } from "./link-texts";
import { ProfileActions } from "./profile-actions";
import type { VehicleProfile } from "./profile";
import { SetupPage } from "./setup-page";

export interface VehicleSetupDeps {
  clock: Clock;
  // The local store that holds the saved profiles.
  store: KeyValueStore;
  linkUp(): boolean;
  // The interface's scan is paused on an open link.
  paused?(): boolean;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Empties the live data.
  clearLive(): void;
  navigate(view: string): void;
  // Writes the window's notice line.
  showNotice?(text: string, error?: boolean): void;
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
  // The adapter on the open link; null for the interface or no link.
  adapter?(): LinkAdapter | null;
  // The save dialog and the file's writing; resolves with the path, or null when cancelled.
  saveText?(suggestedName: string, text: string): Promise<string | null>;
}

export class VehicleSetupView {
  readonly vehicle: ActiveVehicle;
  readonly wizard: DiscoveryWizard;
  private message = { text: "", error: false };
  private readonly arming: ProfileArming;
  private readonly actions: ProfileActions;
  private page: SetupPage | null = null;
  private readonly cloud: VehicleCloud<VehicleProfile> | null;
  private readonly custom: CustomReadingsPanel;

  constructor(private readonly deps: VehicleSetupDeps) {
    this.vehicle = new ActiveVehicle(deps.store);
    if (this.vehicle.loadFailure) this.setMessage(this.vehicle.loadFailure, true);
    this.wizard = new DiscoveryWizard({
      clock: deps.clock,
      send: (command) => deps.send(command),
      clearLive: () => deps.clearLive(),
      setMessage: (text, error) => this.setMessage(text, error),
      changed: () => this.changed(),
      adapter: () => deps.adapter?.() ?? null,
    });
    this.arming = new ProfileArming({
      linkUp: () => deps.linkUp(),
      send: (command) => deps.send(command),
      showError: (text) => this.setMessage(text, true),
      adapter: () => deps.adapter?.() != null,
    });
    this.custom = new CustomReadingsPanel({
      active: () => this.vehicle.active,
      save: (profile) => this.vehicle.save(profile, profile.id),
      send: (command) => deps.send(command),
      adapter: () => deps.adapter?.() != null,
      linkUp: () => deps.linkUp(),
      ...(deps.saveText ? { saveText: deps.saveText } : {}),
      setMessage: (text, error) => this.setMessage(text, error),
      changed: () => this.changed(),
    });
    const newId = deps.newId ?? (() => crypto.randomUUID());
    this.actions = new ProfileActions({
      clock: deps.clock,
      vehicle: this.vehicle,
      arming: this.arming,
      newId,
      running: () => this.running(),
      setMessage: (text, error) => this.setMessage(text, error),
      changed: () => this.changed(),
      clearLive: () => deps.clearLive(),
      navigate: (view) => this.leave(view),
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

  get busy(): boolean {
    return this.actions.busy;
  }

  private catalogHooks(): CatalogViewHooks<VehicleProfile> {
    return {
      busy: () => this.actions.busy,
      setBusy: (busy) => {
        this.actions.busy = busy;
      },
      running: () => this.running(),
      showMessage: (text, error) => this.setMessage(text, error),
      render: () => this.changed(),
      adoptProfile: (profile) => this.actions.adoptProfile(profile),
      clearLive: () => this.deps.clearLive(),
      // A failed arming has said so in the message line; failing here keeps the flow from
      // replacing that with its own success.
      arm: async (profile) => {
        if (!(await this.arming.armProfile(profile))) throw new Error(STILL_DISCOVERING);
      },
      navigate: (view) => this.leave(view),
    };
  }

  // Once the view's section and banner are in the page: finds them and attaches the handlers.
  attach(root: ParentNode = document): void {
    const page = new SetupPage(root, this.deps.formatDate);
    this.page = page;
    page.button("learn-start").addEventListener("click", () => void this.startDiscovery());
    page.button("learn-finish").addEventListener("click", () => void this.finishEarly());
    page.button("learn-back").addEventListener("click", () => this.back());
    page.button("learn-save").addEventListener("click", () => void this.saveLocally());
    page.button("learn-cloud").addEventListener("click", () => void this.saveToCatalog());
    page.bannerResume.addEventListener("click", () => void this.resume());
    this.custom.attach(root);
    page.byId("profile-list").addEventListener("click", (event) => {
      const target = (event.target as Element | null)?.closest<HTMLElement>("[data-use-profile]");
      if (target) void this.useProfile(target.dataset.useProfile ?? "");
    });
    if (this.cloud) {
      this.cloud.attach(page.section);
      void this.cloud.start();
    }
  }

  private attached(): SetupPage {
    if (!this.page) throw new Error("The vehicle setup view is not attached");
    return this.page;
  }

  // An action that ends on another view takes its outcome along: the notice line shows it there.
  private leave(view: string): void {
    if (this.message.text) this.deps.showNotice?.(this.message.text, this.message.error);
    this.deps.navigate(view);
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
    return this.actions.busy || this.arming.inProgress;
  }

  interrupted(reason: string): void {
    this.wizard.interrupted(reason);
  }

  // The interface said hello: a vehicle chosen while the link was down is armed now.
  async greeted(): Promise<void> {
    const active = this.vehicle.active;
    if (!(await this.arming.greeted(active)) || !active) return;
    const text = `Using ${active.name}. The adapter polls this vehicle’s saved PIDs.`;
    this.setMessage(text);
    this.deps.showNotice?.(text);
    this.changed();
  }

  // The way back after a pause: the active vehicle armed again.
  async resume(): Promise<void> {
    const active = this.vehicle.active;
    if (!active || this.holdsScan() || this.running()) return;
    if (!(await this.arming.armProfile(active))) return this.changed();
    const text = `Live data resumed. The adapter polls ${active.name}’s saved PIDs again.`;
    this.setMessage(text);
    this.deps.showNotice?.(text);
    this.changed();
  }

  linkLost(): void {
    this.arming.linkLost();
  }

  // Every validated device message, in the order the live store dispatches them. Draws nothing
  // itself; it asks for the next render.
  packet(message: DeviceMessage, now: number): void {
    const waiting = this.arming.waiting;
    const collecting = this.running();
    this.arming.checkStillDiscovering(message);
    this.custom.packet(message);
    this.wizard.packet(message, now);
    if (message.type === "supported") this.vehicle.check(message);
    // A discovery may be of another vehicle than the one in use.
    if (message.type === "status" && !collecting) this.vehicle.noteStatus(message);
    // Live readings change this view only while a discovery collects them or the banner waits
    // for the first one: the rest of the time they ask for no drawing.
    const reading = message.type === "value" || message.type === "obd";
    if (reading && !collecting && this.arming.waiting === waiting) return;
    this.deps.changed?.();
  }

  // --- wizard actions ---

  async startDiscovery(): Promise<void> {
    if (this.holdsScan()) return;
    const page = this.attached();
    const name = page.text("vehicle-name");
    const rpmMax = page.number("rpm-limit");
    const speedMax = page.number("speed-limit");
    page.clearFieldErrors();
    if (!name) return this.refuse("Give this vehicle a name before starting discovery.", "vehicle-name");
    const limitsOk =
      Number.isFinite(rpmMax) &&
      Number.isFinite(speedMax) &&
      rpmMax >= 1000 &&
      rpmMax <= 20000 &&
      speedMax >= 20 &&
      speedMax <= 400;
    if (!limitsOk)
      return this.refuse(
        "Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.",
        Number.isFinite(rpmMax) && rpmMax >= 1000 && rpmMax <= 20000 ? "speed-limit" : "rpm-limit",
      );
    if (!this.deps.linkUp()) return this.refuse("Connect the serial interface first.");
    const diesel = page.byId("vehicle-fuel").querySelector<HTMLInputElement>('input[value="diesel"]')?.checked;
    const fuel = diesel ? "diesel" : "petrol";
    await this.wizard.start({ name, rpmMax, speedMax, fuel });
  }

  // Says why discovery cannot start; beside the field to mend, when one is.
  private refuse(text: string, field?: string): void {
    this.setMessage(text, true);
    this.render();
    if (field) this.attached().showFieldError(field, text);
  }

  finishEarly(): Promise<void> {
    return this.wizard.finishEarly();
  }

  back(): void {
    if (!this.wizard.back()) return;
    this.render();
    this.attached().input("vehicle-name").focus();
  }

  // --- profile actions ---

  saveLocally(): Promise<void> {
    return this.actions.saveLocally(this.session, this.offeredVin());
  }

  // The reported VIN, when the driver keeps it as the profile's identity.
  private offeredVin(): string | null {
    const vin = this.deps.vin?.() ?? null;
    return vin && this.attached().input("vehicle-use-vin").checked ? vin : null;
  }

  saveToCatalog(): Promise<void> {
    const cloud = this.cloud?.configured ? this.cloud : null;
    return this.actions.saveToCatalog(cloud, this.session, this.attached().catalogFields());
  }

  useProfile(id: string): Promise<void> {
    return this.actions.useProfile(id);
  }

  // --- drawing ---

  // What is drawn whichever view is shown: the banner.
  renderAlways(): void {
    this.page?.drawBanner(
      this.vehicle.active,
      this.vehicle.mismatch,
      this.arming.waiting,
      this.deps.paused?.() === true,
    );
  }

  // The whole view, banner included.
  render(): void {
    const page = this.page;
    if (!page) return;
    page.draw({
      now: this.deps.clock.now(),
      session: this.session,
      step: this.wizard.step,
      running: this.running(),
      connected: this.deps.linkUp(),
      storeLoaded: this.vehicle.storeLoaded,
      busy: this.actions.busy,
      holdsScan: this.holdsScan(),
      stopping: this.wizard.stopping,
      cloud: this.cloud !== null,
      cloudConfigured: this.cloud?.configured === true,
      message: this.message,
      stage: this.wizard.stageText(),
      profiles: this.profiles,
      active: this.vehicle.active,
      vin: this.deps.vin?.() ?? null,
      adapter: this.deps.adapter?.() ?? null,
    });
    this.cloud?.draw();
    this.custom.draw();
    this.renderAlways();
  }
}
