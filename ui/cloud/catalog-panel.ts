// The "Catalog" block of the vehicle setup view: search row and the list of catalog vehicles.
import { find, html, setDisabled } from "../kit/dom";
import type { CatalogVehicle } from "./catalog";
import { SIGN_IN_FIRST, type CatalogProfile, type CloudCatalog } from "./cloud-catalog";

type CatalogState = Pick<CloudCatalog<CatalogProfile>, "email" | "entries" | "search" | "useCatalogProfile">;

export const CATALOG_EMPTY = "No catalog vehicles yet. Save a scan, or search a published car.";
export const USE_CATALOG_PROFILE = "I connected this vehicle · Use profile";

export const CATALOG_MARKUP = `
<section class="setup-catalog" aria-labelledby="catalog-title">
  <div class="section-heading">
    <div>
      <h2 id="catalog-title">Catalog</h2>
      <p class="section-line">Your private cars and published profiles from other drivers.</p>
    </div>
  </div>
  <div class="catalog-search">
    <label for="catalog-search">Search</label>
    <input id="catalog-search" type="search" maxlength="80" placeholder="Make, model or name" autocomplete="off" spellcheck="false" />
    <button id="catalog-find" class="secondary" type="button">Search</button>
  </div>
  <div id="catalog-list" class="profile-list"></div>
</section>`;

export function catalogFacts(entry: CatalogVehicle): string {
  const engine = entry.engineLabel ? ` · ${entry.engineLabel}` : "";
  const visibility = entry.visibility === "published" ? "Published" : "Private";
  return `${entry.make} ${entry.model} · ${entry.year}${engine} · ${visibility}`;
}

function emptyCard(text: string): HTMLElement {
  return html("p", "card empty-state", undefined, text);
}

function entryCard(entry: CatalogVehicle, running: boolean): HTMLElement {
  const card = html("article", "card profile-card");
  html("h3", "profile-title", card, entry.name);
  html("p", "profile-facts", card, catalogFacts(entry));
  const use = html("button", "secondary", card, USE_CATALOG_PROFILE);
  use.type = "button";
  use.dataset.useCatalog = entry.id;
  use.disabled = running;
  return card;
}

export class CatalogPanel {
  readonly search: HTMLInputElement;
  private readonly find: HTMLButtonElement;
  private readonly list: HTMLElement;
  private drawnKey: string | null = null;

  // `root` holds the block's markup; `busy` and `running` are the view's flags.
  constructor(
    root: ParentNode,
    private readonly catalog: CatalogState,
    private readonly busy: () => boolean,
    private readonly running: () => boolean,
  ) {
    this.search = find(root, "catalog-search");
    this.find = find(root, "catalog-find");
    this.list = find(root, "catalog-list");
    this.find.addEventListener("click", () => void this.catalog.search());
    this.list.addEventListener("click", (event) => {
      const target = (event.target as Element | null)?.closest<HTMLElement>("[data-use-catalog]");
      if (target) void this.catalog.useCatalogProfile(target.dataset.useCatalog ?? "");
    });
  }

  draw(): void {
    const signedIn = this.catalog.email !== null;
    setDisabled(this.find, !signedIn || this.busy());
    // A vehicle being chosen holds the other Use buttons too.
    const running = this.running() || this.busy();
    const entries = this.catalog.entries;
    const key = !signedIn
      ? "signed-out"
      : entries.length === 0
        ? "empty"
        : JSON.stringify([running, entries.map((e) => [e.id, e.name, catalogFacts(e)])]);
    if (key === this.drawnKey) return;
    this.drawnKey = key;
    if (!signedIn) this.list.replaceChildren(emptyCard(SIGN_IN_FIRST));
    else if (entries.length === 0) this.list.replaceChildren(emptyCard(CATALOG_EMPTY));
    else this.list.replaceChildren(...entries.map((entry) => entryCard(entry, running)));
  }
}
