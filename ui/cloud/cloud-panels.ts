// The cloud part of the vehicle setup view, put together: one cloud session kept in the secret
// store, the catalog flows, the account card and the catalog block. The view leaves two empty
// slots in its markup (ACCOUNT_SLOT after its message line, CATALOG_SLOT after its saved
// vehicles), hands its hooks in, and calls `attach` once its markup is in the page.
import type { Clock } from "../kit/clock";
import { find } from "../kit/dom";
import { ACCOUNT_CARD_MARKUP, AccountCard } from "./account-card";
import type { CatalogSaveForm, CatalogViewHooks, VehicleCloud } from "../kit/vehicle-catalog";
import type { CatalogProfile } from "./cloud-catalog";
import { CloudCatalog } from "./cloud-catalog";
import type { ProfileCheck } from "./catalog";
import { CATALOG_MARKUP, CatalogPanel } from "./catalog-panel";
import { CloudSession } from "./cloud-session";
import { SessionStore, type SecretSessionCommands } from "./session-store";
import { type CloudSettings, configuredSettings } from "./settings";

export const ACCOUNT_SLOT = "cloud-account-slot";
export const CATALOG_SLOT = "cloud-catalog-slot";

export interface CloudPanelsDeps<P extends CatalogProfile> {
  readonly secrets: SecretSessionCommands;
  readonly settings: CloudSettings;
  readonly clock: Clock;
  readonly view: CatalogViewHooks<P>;
  readonly isValidProfile: ProfileCheck<P>;
}

export class CloudPanels<P extends CatalogProfile> implements VehicleCloud<P> {
  readonly catalog: CloudCatalog<P>;
  readonly configured: boolean;
  private card: AccountCard | null = null;
  private panel: CatalogPanel | null = null;

  constructor(private readonly deps: CloudPanelsDeps<P>) {
    this.configured = configuredSettings(deps.settings) !== null;
    const storage = new SessionStore(deps.secrets, () => this.catalog.secretStoreUnavailable());
    const session = new CloudSession({ settings: deps.settings, storage });
    this.catalog = new CloudCatalog<P>({
      account: session,
      clock: deps.clock,
      view: deps.view,
      isValidProfile: deps.isValidProfile,
      searchText: () => this.panel?.search.value ?? "",
    });
  }

  // Fills the two slots under `root` and attaches the handlers; once, after the view's markup
  // is in the page.
  attach(root: ParentNode): void {
    const account = find(root, ACCOUNT_SLOT);
    const catalog = find(root, CATALOG_SLOT);
    account.innerHTML = ACCOUNT_CARD_MARKUP;
    catalog.innerHTML = CATALOG_MARKUP;
    this.card = new AccountCard(account, this.catalog, this.deps.view.busy, this.configured);
    this.panel = new CatalogPanel(catalog, this.catalog, this.deps.view.busy, this.deps.view.running);
  }

  // The look-up when the view is created: a stored session comes up signed in, with its catalog.
  start(): Promise<void> {
    return this.catalog.start();
  }

  saveToCatalog(form: CatalogSaveForm, build: (id: string) => P, newId: () => string): Promise<void> {
    return this.catalog.saveToCatalog(form, build, newId);
  }

  // Whether someone is signed in, for the view's own controls.
  signedIn(): boolean {
    return this.catalog.email !== null;
  }

  // Part of the view's render.
  draw(): void {
    this.card?.draw();
    this.panel?.draw();
  }
}
