// The vehicle setup view: the three-step discovery wizard, its message line, the saved vehicles
// and the vehicle banner, and the hooks the rest of the window uses.
import type { Clock } from "../kit/clock";
import { setFlag, setText } from "../kit/dom";
import { failureText } from "../kit/failure";
import type { KeyValueStore } from "../kit/local-store";
import { PAUSE, START } from "../protocol/commands";
import type { DeviceMessage } from "../protocol/messages";
import { mismatchesProfile, ProfileArming, STILL_DISCOVERING } from "./arming";
import { DiscoveryProgress, DiscoverySummary } from "./discovery-summary";
import { DiscoverySession } from "./discovery-session";
import type { VehicleProfile } from "./profile";
import { loadProfiles, prefixedFailure, saveProfile } from "./profile-store";
import { bannerText, localDate, SavedVehicleList } from "./saved-vehicles";
import type { CreateVehicleCloud, VehicleCatalogHooks, VehicleCloud } from "./vehicle-cloud";

export const ACK_LIMIT_MS = 7000;
export const NO_ACK_REASON = "Firmware did not acknowledge START";
export const NO_ACK_ERROR =
  "No discovery acknowledgement. Reconnect the device and check the firmware version, then retry.";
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
  // A new random version-4 UUID for each profile built here.
  newId?(): string;
  // The account card and the catalog block, built from the view's hooks.
  cloud?: CreateVehicleCloud;
  formatDate?(ms: number): string;
}

type Step = 1 | 2 | 3;

const FIELD_IDS = [
  "vehicle-name",
  "rpm-limit",
  "speed-limit",
  "vehicle-make",
  "vehicle-model",
  "vehicle-year",
  "vehicle-engine",
] as const;

function find<T extends HTMLElement>(root: ParentNode, id: string): T {
  const element = root.querySelector<T>(`#${id}`);
  if (!element) throw new Error(`Missing element #${id}`);
  return element;
}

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
  profiles: VehicleProfile[] = [];
  storeLoaded = true;
  active: VehicleProfile | null = null;
  session: DiscoverySession | null = null;
  step: Step = 1;
  mismatch = false;
  busy = false;
  stopping = false;
  private requestedAt = 0;
  private message = { text: "", error: false };
  private readonly arming: ProfileArming;
  private readonly newId: () => string;
  private ui: SetupElements | null = null;
  private readonly cloud: VehicleCloud | null;
  // The discovery last saved on this computer and the id it was saved under: saving it again
  // (here or to the catalog) updates that profile instead of adding a second one.
  private saved: { session: DiscoverySession; id: string } | null = null;
  // The discovery being saved to the catalog, while that runs.
  private catalogSave: DiscoverySession | null = null;

  constructor(private readonly deps: VehicleSetupDeps) {
    this.newId = deps.newId ?? (() => crypto.randomUUID());
    try {
      this.profiles = loadProfiles(deps.store);
    } catch (failure) {
      this.storeLoaded = false;
      this.setMessage(
        `Local profiles could not be loaded: ${prefixedFailure(failure)}. Existing storage has not been overwritten.`,
        true,
      );
    }
    this.arming = new ProfileArming({
      connected: () => deps.connected(),
      send: (command) => deps.send(command),
      showError: (text) => this.setMessage(text, true),
    });
    this.cloud = deps.cloud?.(this.catalogHooks()) ?? null;
  }

  private catalogHooks(): VehicleCatalogHooks {
    return {
      busy: () => this.busy,
      setBusy: (busy) => {
        this.busy = busy;
      },
      running: () => this.running(),
      showMessage: (text, error) => this.setMessage(text, error),
      render: () => this.render(),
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
    if (this.storeLoaded) {
      const others = this.profiles.filter((saved) => saved.id !== replaced);
      this.profiles = saveProfile(this.deps.store, others, profile);
      if (session) this.saved = { session, id: profile.id };
    }
    this.active = profile;
    this.mismatch = false;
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

  // --- hooks for the rest of the window ---

  running(): boolean {
    return this.session !== null && !this.session.ended;
  }

  profile(): VehicleProfile | null {
    return this.active;
  }

  initialView(): string {
    return this.profiles.length > 0 ? "overview" : "vehicle";
  }

  async armActive(): Promise<void> {
    if (this.active) await this.arming.armProfile(this.active);
  }

  // A flow that may arm the firmware is under way: a scan started now would hear its commands.
  holdsScan(): boolean {
    return this.busy || this.arming.inProgress;
  }

  interrupted(reason: string): void {
    const session = this.session;
    if (!session || session.ended) return;
    session.finish(false, reason, this.deps.clock.now());
    this.setMessage(`${reason}. You can save received capabilities as a partial profile or retry.`, true);
  }

  // Every validated device message, in the order the live store dispatches them. Draws nothing.
  packet(message: DeviceMessage, now: number): void {
    this.arming.checkStillDiscovering(message);
    const session = this.session;
    if (session) {
      session.accept(message, now);
      if (message.type === "session" && message.state === "started" && !session.ended) {
        this.setMessage("Discovery acknowledged. Collecting vehicle capabilities for up to 60 seconds.");
      }
      if (message.type === "session" && message.state === "expired" && session.ended) {
        if (session.canSave) {
          this.setMessage("Discovery finished. Review the available readings, then save this vehicle profile.");
        } else {
          this.setMessage(
            "No supported PID list was received. Check ignition, CAN0 RW and protocol compatibility before retrying.",
            true,
          );
        }
      }
    }
    if (this.active && message.type === "supported" && mismatchesProfile(this.active, message)) {
      this.mismatch = true;
    }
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

    this.step = 2;
    const session = new DiscoverySession(name, rpmMax, speedMax);
    this.session = session;
    this.requestedAt = this.deps.clock.now();
    this.deps.clearLive();
    this.setMessage("Waiting for the firmware to acknowledge discovery…");
    this.render();
    try {
      await this.deps.send(START);
    } catch (failure) {
      // A link that dropped meanwhile has ended the session with its own hint, which stays.
      if (session.ended) return;
      session.finish(false, "Could not start discovery", this.deps.clock.now());
      this.setMessage(failureText(failure), true);
      this.render();
    }
  }

  private refuse(text: string): void {
    this.setMessage(text, true);
    this.render();
  }

  async finishEarly(): Promise<void> {
    const session = this.session;
    if (!session || session.ended || this.stopping) return;
    this.stopping = true;
    this.render();
    try {
      await this.deps.send(PAUSE);
      session.finish(false, "Finished early: unobserved readings may still be available", this.deps.clock.now());
    } catch (failure) {
      if (!session.ended) {
        session.finish(false, "Capture interrupted while stopping", this.deps.clock.now());
        this.setMessage(failureText(failure), true);
      }
    }
    this.stopping = false;
    this.render();
  }

  back(): void {
    if (this.running()) return;
    this.step = 1;
    this.setMessage("");
    this.render();
    this.input("vehicle-name").focus();
  }

  saveLocally(): void {
    const session = this.session;
    if (!session?.canSave || this.busy || !this.storeLoaded) return;
    this.busy = true;
    try {
      const again = this.saved?.session === session ? this.saved.id : null;
      const built = session.profile(again ?? this.newId(), this.deps.clock.now());
      // Saved before (to the catalog, perhaps under the catalog's name): the name stays.
      const name = this.profiles.find((saved) => saved.id === again)?.name ?? built.name;
      const profile = { ...built, name };
      this.profiles = saveProfile(this.deps.store, this.profiles, profile);
      this.saved = { session, id: profile.id };
      this.active = profile;
      this.mismatch = false;
      this.setMessage(`Saved ${profile.name} on this computer.`);
      this.deps.navigate("overview");
    } catch (failure) {
      this.setMessage(`Profile could not be saved: ${prefixedFailure(failure)}`, true);
    }
    this.busy = false;
    this.render();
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
    const profile = this.profiles.find((candidate) => candidate.id === id);
    if (!profile || this.running() || this.busy) return;
    this.busy = true;
    this.render();
    try {
      this.active = profile;
      this.mismatch = false;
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
    this.render();
  }

  // --- drawing ---

  private checkAcknowledgement(now: number): void {
    const session = this.session;
    if (!session || session.armed || session.ended || now - this.requestedAt <= ACK_LIMIT_MS) return;
    session.finish(false, NO_ACK_REASON, now);
    this.setMessage(NO_ACK_ERROR, true);
  }

  // What every full render needs, whichever view is shown: the acknowledgement limit and the
  // banner.
  renderAlways(): void {
    this.checkAcknowledgement(this.deps.clock.now());
    this.renderBanner();
  }

  // The whole view, including what renderAlways draws.
  render(): void {
    const ui = this.ui;
    if (!ui) return;
    const now = this.deps.clock.now();
    this.checkAcknowledgement(now);
    const session = this.session;
    if (session?.ended && this.step === 2) this.step = 3;
    const step = this.step;
    const running = this.running();
    const canSave = session?.canSave ?? false;
    const connected = this.deps.connected();

    setHidden(this.byId("setup-prepare"), step !== 1);
    setHidden(this.byId("setup-results"), step === 1);
    for (const item of ui.section.querySelectorAll<HTMLElement>(".setup-steps [data-step]")) {
      const position = Number(item.dataset.step);
      setFlag(item, "current", position === step);
      setFlag(item, "complete", position < step);
      if (position === step) item.setAttribute("aria-current", "step");
      else item.removeAttribute("aria-current");
    }
    setText(
      this.byId("setup-connection"),
      connected ? "Adapter connected · Ready to discover" : "Connect your adapter above to continue",
    );
    setText(this.byId("setup-step-label"), step === 3 ? "STEP 3 OF 3" : "STEP 2 OF 3");
    this.renderResultTexts(step, canSave);

    setState(this.button("learn-back"), false, running);
    setState(this.button("learn-finish"), !running || !session?.armed || this.stopping, !running);
    setState(this.button("learn-save"), !canSave || this.busy || running || !this.storeLoaded, step !== 3 || !canSave);
    setState(this.button("learn-cloud"), !this.cloud || !canSave || this.busy || running);
    setState(this.button("learn-start"), !connected || running || this.holdsScan());
    for (const id of FIELD_IDS) setState(this.input(id), running);

    const message = this.byId("setup-message");
    setText(message, this.message.text + (this.storeLoaded ? "" : STORE_DISABLED));
    setFlag(message, "setup-error", this.message.error);
    setFlag(message, "muted", !this.message.error);

    setText(this.byId("learn-stage"), this.stageText());
    ui.progress.draw(session, now);
    ui.summary.draw(session);
    ui.savedList.draw(this.profiles, this.active?.id ?? null, running || this.busy);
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

  private stageText(): string {
    const session = this.session;
    if (!session) return "READY";
    if (session.ended) return "REVIEW";
    return session.armed ? "DISCOVERING" : "WAITING";
  }

  private renderBanner(): void {
    const banner = this.ui?.banner;
    if (!banner) return;
    const active = this.active;
    setHidden(banner, active === null);
    setFlag(banner, "setup-error", active !== null && this.mismatch);
    if (active) setText(banner, bannerText(active, this.mismatch));
  }
}
