// What the driver does with a discovered or saved vehicle: save it on this computer, save it to
// the catalog, take a catalog profile over, or use a saved one. Each ends in a message line text
// and, when it worked, on the dashboard.
import type { Clock } from "../kit/clock";
import type { CatalogSaveForm, VehicleCloud } from "../kit/vehicle-catalog";
import type { ActiveVehicle } from "./active-vehicle";
import type { ProfileArming } from "./arming";
import type { DiscoverySession } from "./discovery-session";
import type { VehicleProfile } from "./profile";
import { prefixedFailure } from "./profile-store";

export interface ProfileActionHooks {
  readonly clock: Clock;
  readonly vehicle: ActiveVehicle;
  readonly arming: ProfileArming;
  newId(): string;
  // A discovery is waiting or collecting.
  running(): boolean;
  setMessage(text: string, error?: boolean): void;
  // The state changed: the view and what others draw from it are due.
  changed(): void;
  clearLive(): void;
  navigate(view: string): void;
}

export class ProfileActions {
  // One action at a time; Discover, Use and Start wait for it.
  busy = false;
  // The discovery last saved on this computer and the id it was saved under: saving it again
  // (here or to the catalog) updates that profile instead of adding a second one.
  private saved: { session: DiscoverySession; id: string } | null = null;
  // The discovery being saved to the catalog, while that runs.
  private catalogSave: DiscoverySession | null = null;

  constructor(private readonly hooks: ProfileActionHooks) {}

  // `vin`: the reported VIN the driver keeps as the profile's identity, if any. The saved vehicle
  // is armed before the dashboard opens, so it opens on live data rather than on the discovery's
  // paused end.
  async saveLocally(session: DiscoverySession | null, vin: string | null = null): Promise<void> {
    const { vehicle, clock, arming } = this.hooks;
    if (!session?.canSave || this.busy || !vehicle.storeLoaded) return;
    this.busy = true;
    try {
      const again = this.saved?.session === session ? this.saved.id : null;
      const built = session.profile(again ?? this.hooks.newId(), clock.now());
      // Saved before (to the catalog, perhaps under the catalog's name): the name and the
      // driver's own readings added since stay.
      const name = (again !== null ? vehicle.find(again)?.name : undefined) ?? built.name;
      const profile = { ...built, name, ...this.readingsSaved(session), ...(vin ? { vin } : {}) };
      vehicle.save(profile);
      this.saved = { session, id: profile.id };
      this.hooks.setMessage(`Saved ${profile.name} on this computer.`);
      this.hooks.changed();
      // A failed arming keeps its error in the message line, and the driver on this view.
      if ((await arming.armProfile(profile)) && !this.hooks.running()) this.hooks.navigate("overview");
    } catch (failure) {
      this.hooks.setMessage(`Profile could not be saved: ${prefixedFailure(failure)}`, true);
    }
    this.busy = false;
    this.hooks.changed();
  }

  async saveToCatalog(
    cloud: VehicleCloud<VehicleProfile> | null,
    session: DiscoverySession | null,
    fields: CatalogSaveForm,
  ): Promise<void> {
    if (!cloud || !session?.canSave || this.busy) return;
    this.catalogSave = session;
    try {
      await cloud.saveToCatalog(
        fields,
        (id) => ({ ...session.profile(id, this.hooks.clock.now()), ...this.readingsSaved(session) }),
        () => this.hooks.newId(),
      );
    } finally {
      this.catalogSave = null;
    }
  }

  // The driver's own readings of the discovery's copy on this computer, which a new save of the
  // same discovery keeps and shares.
  private readingsSaved(session: DiscoverySession): Pick<VehicleProfile, "customReadings"> {
    const earlier = this.saved?.session === session ? this.hooks.vehicle.find(this.saved.id) : undefined;
    return earlier?.customReadings?.length ? { customReadings: earlier.customReadings } : {};
  }

  // Stores a catalog profile at the front (unless the stored list could not be read) and makes it
  // the active one. A discovery saved to the catalog replaces its earlier local copy.
  adoptProfile(profile: VehicleProfile): void {
    const { vehicle } = this.hooks;
    const session = this.catalogSave;
    const replaced = session !== null && this.saved?.session === session ? this.saved.id : null;
    vehicle.save(profile, replaced);
    if (session && vehicle.storeLoaded) this.saved = { session, id: profile.id };
  }

  // Busy holds Discover, Use and Start back until the profile is armed; should a discovery run
  // all the same, it is neither armed over nor navigated away from.
  async useProfile(id: string): Promise<void> {
    const { vehicle, arming } = this.hooks;
    const profile = vehicle.find(id);
    if (!profile || this.hooks.running() || this.busy) return;
    this.busy = true;
    this.hooks.changed();
    try {
      vehicle.use(profile);
      this.hooks.clearLive();
      const armed = await arming.armProfile(profile);
      // A failed arming keeps its error in the message line.
      if (armed && !this.hooks.running()) {
        this.hooks.setMessage(`Using ${profile.name}. The adapter will poll this vehicle’s saved PIDs.`);
        this.hooks.navigate("overview");
      }
    } catch (failure) {
      this.hooks.setMessage(prefixedFailure(failure), true);
    }
    this.busy = false;
    this.hooks.changed();
  }
}
