// The signed-in state and the catalog flows of the vehicle setup view: sign-in and sign-out,
// the catalog refresh and search, "Save to catalog" and using a catalog profile. The view owns
// the busy flag, the message line, the saved profiles and arming; it hands them in as hooks.
import type { Clock } from "../kit/clock";
import { counted } from "../kit/count";
import type { CatalogSaveForm, CatalogViewHooks } from "../kit/vehicle-catalog";
import {
  catalogToProfile,
  listCatalogVehicles,
  saveCatalogVehicle,
  selectCatalogVehicle,
  type CatalogProfileFields,
  type CatalogVehicle,
  type ProfileCheck,
} from "./catalog";
import type { ProcedureOutcome } from "./cloud-session";

export const SIGN_IN_FIRST = "Sign in to save this vehicle.";
export const SIGNED_OUT = "Signed out. Profiles on this computer are unchanged.";
export const CATALOG_FIELDS_NEEDED = "Enter the make, model and year before saving to the catalog.";
export const CATALOG_PROFILE_UNUSABLE = "This catalog profile cannot be used on this computer.";
export const SECRET_STORE_MISSING =
  "No desktop secret store answered, so this sign-in is kept only until ZelkOBD closes.";

export interface CloudAccount {
  signIn(email: string, password: string): Promise<string>;
  signOut(): Promise<void>;
  currentEmail(): Promise<string | null>;
  callProcedure(name: string, params: Record<string, unknown>): Promise<ProcedureOutcome>;
}

// A vehicle profile as the catalog flows handle it: the vehicle feature's record.
export type CatalogProfile = CatalogProfileFields & { readonly id: string };

export interface CloudCatalogDeps<P extends CatalogProfile> {
  readonly account: CloudAccount;
  readonly clock: Clock;
  readonly view: CatalogViewHooks<P>;
  readonly isValidProfile: ProfileCheck<P>;
  // The search field's text as typed.
  searchText(): string;
}

const messageOf = (failure: unknown): string =>
  failure instanceof Error ? failure.message : typeof failure === "string" ? failure : String(failure);

// The year the form holds, or null unless make and model are filled and the year is a whole
// number from 1980 to 2100.
export function catalogYear(form: Pick<CatalogSaveForm, "make" | "model" | "year">): number | null {
  const text = form.year.trim();
  const year = Number(text);
  if (!form.make.trim() || !form.model.trim() || text === "") return null;
  return Number.isInteger(year) && year >= 1980 && year <= 2100 ? year : null;
}

export class CloudCatalog<P extends CatalogProfile> {
  email: string | null = null;
  entries: CatalogVehicle[] = [];
  // Said once, in the account card, when the session cannot go to the secret store.
  storageNote: string | null = null;
  // Numbers the refreshes, so that only the answer to the latest one is applied.
  private refreshes = 0;

  constructor(private readonly deps: CloudCatalogDeps<P>) {}

  secretStoreUnavailable(): void {
    this.storageNote = SECRET_STORE_MISSING;
    this.deps.view.render();
  }

  // The look-up when the view is created: a stored session comes up signed in.
  async start(): Promise<void> {
    const email = await this.deps.account.currentEmail();
    if (!email) return;
    this.email = email;
    await this.refresh().catch(() => undefined);
    this.deps.view.render();
  }

  // Resolves false when a later refresh started before this one's answer came: that answer
  // (or failure) is dropped.
  async refresh(): Promise<boolean> {
    const ticket = ++this.refreshes;
    if (!this.email) {
      this.entries = [];
      return true;
    }
    let entries: CatalogVehicle[];
    try {
      entries = await listCatalogVehicles(this.call, this.deps.searchText().trim());
    } catch (failure) {
      if (ticket !== this.refreshes) return false;
      throw failure;
    }
    if (ticket !== this.refreshes) return false;
    this.entries = entries;
    return true;
  }

  async signIn(email: string, password: string): Promise<boolean> {
    const view = this.deps.view;
    if (view.busy()) return false;
    let signedIn = false;
    await this.whileBusy(async () => {
      const address = await this.deps.account.signIn(email.trim(), password);
      signedIn = true;
      this.email = address;
      view.showMessage(`Signed in as ${address}.`, false);
      await this.refresh();
    });
    return signedIn;
  }

  async signOut(): Promise<void> {
    const view = this.deps.view;
    try {
      await this.deps.account.signOut();
      this.email = null;
      this.entries = [];
      view.showMessage(SIGNED_OUT, false);
    } catch (failure) {
      view.showMessage(`Error: ${messageOf(failure)}`, true);
    }
    view.render();
  }

  async search(): Promise<void> {
    const view = this.deps.view;
    if (!this.email) {
      this.refuse(SIGN_IN_FIRST);
      return;
    }
    try {
      if (!(await this.refresh())) return;
      const count = this.entries.length;
      view.showMessage(count > 0 ? `Found ${counted(count, "vehicle")}.` : "No matching vehicles.", false);
    } catch (failure) {
      view.showMessage(messageOf(failure), true);
    }
    view.render();
  }

  // "Save to catalog" for a finished discovery; `build` makes its profile with the given id.
  async saveToCatalog(form: CatalogSaveForm, build: (id: string) => P, newId: () => string): Promise<void> {
    const view = this.deps.view;
    if (view.busy()) return;
    if (!this.email) {
      this.refuse(SIGN_IN_FIRST);
      return;
    }
    const year = catalogYear(form);
    if (year === null) {
      this.refuse(CATALOG_FIELDS_NEEDED);
      return;
    }
    await this.whileBusy(async () => {
      const profile = build(newId());
      const saved = await saveCatalogVehicle(this.call, {
        make: form.make,
        model: form.model,
        year,
        engineLabel: form.engine.trim(),
        name: profile.name,
        visibility: form.visibility,
        profile,
      });
      await selectCatalogVehicle(this.call, saved.id);
      const stored: P = { ...profile, id: saved.id, name: saved.name };
      view.adoptProfile(stored);
      await view.arm(stored);
      view.showMessage(`Saved ${saved.name} to the catalog.`, false);
      await this.refresh();
      view.navigate("overview");
    });
  }

  async useCatalogProfile(id: string): Promise<void> {
    const view = this.deps.view;
    if (view.running() || view.busy()) return;
    const entry = this.entries.find((candidate) => candidate.id === id);
    if (!entry) return;
    if (!this.email) {
      this.refuse(SIGN_IN_FIRST);
      return;
    }
    const profile = catalogToProfile(entry, this.deps.clock.now(), this.deps.isValidProfile);
    if (!profile) {
      this.refuse(CATALOG_PROFILE_UNUSABLE);
      return;
    }
    // Busy holds Discover, Use and Start back until the profile is armed; should a discovery
    // run all the same, it is neither cleared, armed over nor navigated away from.
    await this.whileBusy(async () => {
      await selectCatalogVehicle(this.call, entry.id);
      if (!view.running()) {
        view.adoptProfile(profile);
        view.clearLive();
        await view.arm(profile);
        if (!view.running()) {
          view.showMessage(`Using ${profile.name}. The adapter will poll this vehicle’s saved PIDs.`, false);
          view.navigate("overview");
        }
      }
    });
  }

  // Says why an action did not start.
  private refuse(text: string): void {
    this.deps.view.showMessage(text, true);
    this.deps.view.render();
  }

  // Runs an action with the view busy; a failure is the message shown.
  private async whileBusy(action: () => Promise<void>): Promise<void> {
    const view = this.deps.view;
    view.setBusy(true);
    view.render();
    try {
      await action();
    } catch (failure) {
      view.showMessage(messageOf(failure), true);
    }
    view.setBusy(false);
    view.render();
  }

  private readonly call = (name: string, params: Record<string, unknown>) =>
    this.deps.account.callProcedure(name, params);
}
