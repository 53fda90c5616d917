// The contract between vehicle setup and the cloud catalog, written once: what the setup view
// offers the catalog flows, and what the account card and catalog block offer the view. `P` is
// the vehicle profile record; the composition root builds the cloud side from these hooks.

// The setup view's state and actions that the catalog flows use.
export interface CatalogViewHooks<P> {
  busy(): boolean;
  setBusy(busy: boolean): void;
  // True while a discovery runs.
  running(): boolean;
  showMessage(text: string, error: boolean): void;
  render(): void;
  // Stores the profile on this computer at the front of the list (unless the stored list could
  // not be loaded), makes it the active profile and clears the capability-mismatch flag.
  // Throws when the store refuses it.
  adoptProfile(profile: P): void;
  clearLive(): void;
  // Arms the firmware with the profile and resolves when the sequence has finished.
  arm(profile: P): Promise<void>;
  navigate(view: string): void;
}

// Said where the catalog's controls stand when this computer has no cloud project.
export const CLOUD_NOT_CONFIGURED = "Sign-in is not configured on this computer.";

export type CatalogVisibility = "private" | "published";

// The catalog fields of the setup form, as typed.
export interface CatalogSaveForm {
  readonly make: string;
  readonly model: string;
  readonly year: string;
  readonly engine: string;
  readonly visibility: CatalogVisibility;
}

// The account card and the catalog block. The view's markup leaves the two slots
// #cloud-account-slot and #cloud-catalog-slot for them.
export interface VehicleCloud<P> {
  // False when this computer has no cloud project to sign in to: the view's catalog controls rest.
  readonly configured: boolean;
  attach(root: ParentNode): void;
  start(): Promise<void>;
  draw(): void;
  // "Save to catalog" for a finished discovery; `build` makes its profile with the given id.
  saveToCatalog(form: CatalogSaveForm, build: (id: string) => P, newId: () => string): Promise<void>;
}

export type CreateVehicleCloud<P> = (hooks: CatalogViewHooks<P>) => VehicleCloud<P>;
