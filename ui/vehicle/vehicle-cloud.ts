// What the setup view needs from the cloud account and catalog, and what it offers them. The
// composition root hands in a factory that builds them from these hooks.
import type { VehicleProfile } from "./profile";

// The setup view's state and actions that the catalog flows use.
export interface VehicleCatalogHooks {
  busy(): boolean;
  setBusy(busy: boolean): void;
  running(): boolean;
  showMessage(text: string, error: boolean): void;
  render(): void;
  // Saves on this computer at the front (skipped while the stored list is unreadable), makes it
  // the active profile and clears the capability-mismatch flag.
  adoptProfile(profile: VehicleProfile): void;
  clearLive(): void;
  arm(profile: VehicleProfile): Promise<void>;
  navigate(view: string): void;
}

export interface CatalogSaveFields {
  readonly make: string;
  readonly model: string;
  readonly year: string;
  readonly engine: string;
  readonly visibility: "private" | "published";
}

// The account card and the catalog block. The view's markup leaves the two slots
// #cloud-account-slot and #cloud-catalog-slot for them.
export interface VehicleCloud {
  attach(root: ParentNode): void;
  start(): Promise<void>;
  draw(): void;
  saveToCatalog(form: CatalogSaveFields, build: (id: string) => VehicleProfile, newId: () => string): Promise<void>;
}

export type CreateVehicleCloud = (hooks: VehicleCatalogHooks) => VehicleCloud;
