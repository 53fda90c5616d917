// The cloud part of the vehicle setup view, put together: one cloud session kept in the secret
// store, the catalog flows, the account card and the catalog block. The view places
// ACCOUNT_CARD_MARKUP after its message line and CATALOG_MARKUP after its saved vehicles, then
// hands its hooks in here.
import type { Clock } from "../kit/clock";
import { AccountCard } from "./account-card";
import type { ProfileCheck } from "./catalog";
import { CatalogPanel } from "./catalog-panel";
import { CloudCatalog, type CatalogProfile, type CatalogViewHooks } from "./cloud-catalog";
import { CloudSession } from "./cloud-session";
import { SessionStore, type SecretSessionCommands } from "./session-store";
import type { CloudSettings } from "./settings";

export interface CloudPanelsDeps<P extends CatalogProfile> {
  // Where the two markups were placed.
  readonly root: ParentNode;
  readonly secrets: SecretSessionCommands;
  readonly settings: CloudSettings;
  readonly clock: Clock;
  readonly view: CatalogViewHooks<P>;
  readonly isValidProfile: ProfileCheck<P>;
}

export class CloudPanels<P extends CatalogProfile> {
  readonly catalog: CloudCatalog<P>;
  private readonly card: AccountCard;
  private readonly panel: CatalogPanel;

  constructor(deps: CloudPanelsDeps<P>) {
    const storage = new SessionStore(deps.secrets, () => this.catalog.secretStoreUnavailable());
    const session = new CloudSession({ settings: deps.settings, storage });
    this.catalog = new CloudCatalog<P>({
      account: session,
      clock: deps.clock,
      view: deps.view,
      isValidProfile: deps.isValidProfile,
      searchText: () => this.panel.search.value,
    });
    this.card = new AccountCard(deps.root, this.catalog, deps.view.busy);
    this.panel = new CatalogPanel(deps.root, this.catalog, deps.view.busy, deps.view.running);
  }

  // The look-up at creation: a stored session comes up signed in, with its catalog.
  start(): Promise<void> {
    return this.catalog.start();
  }

  // Part of the view's render.
  draw(): void {
    this.card.draw();
    this.panel.draw();
  }
}
