// The real catalog flows, account card and catalog block for the setup view's tests, on a cloud
// account whose procedures answer from a table and can be held to look inside a flow.
import { ACCOUNT_CARD_MARKUP, AccountCard } from "../../cloud/account-card";
import { CATALOG_MARKUP, CatalogPanel } from "../../cloud/catalog-panel";
import { type CloudAccount, CloudCatalog } from "../../cloud/cloud-catalog";
import type { ProcedureOutcome } from "../../cloud/cloud-session";
import type { Clock } from "../../kit/clock";
import { isValidProfile, type VehicleProfile } from "../../vehicle/profile";
import type { CreateVehicleCloud } from "../../kit/vehicle-catalog";
import { ecu } from "./fixtures";

// One row of list_obd_vehicles as the service answers it.
export const catalogRow = (overrides: Record<string, unknown> = {}) => ({
  id: "c-1",
  name: "Blue estate",
  make: "Skoda",
  model: "Octavia",
  year: 2015,
  engine_label: "",
  visibility: "private",
  primary_ecu: 0x7e8,
  complete: true,
  duration_seconds: 60,
  rpm_max: 7000,
  speed_max: 220,
  profile: { ecus: [ecu()] },
  ...overrides,
});

export class FakeAccount implements CloudAccount {
  signedIn: string | null = null;
  calls: [string, Record<string, unknown>][] = [];
  answers = new Map<string, ProcedureOutcome>();
  // Procedures whose next call stays pending until released; the answer is taken on release.
  hold = new Set<string>();
  private readonly held: (() => void)[] = [];

  async signIn(email: string): Promise<string> {
    this.signedIn = email;
    return email;
  }
  async signOut(): Promise<void> {
    this.signedIn = null;
  }
  async currentEmail(): Promise<string | null> {
    return this.signedIn;
  }
  async callProcedure(name: string, params: Record<string, unknown>): Promise<ProcedureOutcome> {
    this.calls.push([name, params]);
    if (this.hold.delete(name)) await new Promise<void>((release) => this.held.push(release));
    return this.answers.get(name) ?? { data: null, error: null };
  }

  // Releases a held call, the oldest unless told otherwise.
  release(index = 0): void {
    this.held.splice(index, 1)[0]?.();
  }

  get holding(): number {
    return this.held.length;
  }
}

// What the composition root builds for the view, with this account instead of the cloud session.
export function catalogCloud(account: CloudAccount, clock: Clock): CreateVehicleCloud<VehicleProfile> {
  return (view) => {
    let card: AccountCard | null = null;
    let panel: CatalogPanel | null = null;
    const catalog = new CloudCatalog<VehicleProfile>({
      account,
      clock,
      view,
      isValidProfile,
      searchText: () => panel?.search.value ?? "",
    });
    return {
      configured: true,
      attach(root) {
        const account = root.querySelector<HTMLElement>("#cloud-account-slot")!;
        const block = root.querySelector<HTMLElement>("#cloud-catalog-slot")!;
        account.innerHTML = ACCOUNT_CARD_MARKUP;
        block.innerHTML = CATALOG_MARKUP;
        card = new AccountCard(account, catalog, view.busy);
        panel = new CatalogPanel(block, catalog, view.busy, view.running);
      },
      start: () => catalog.start(),
      draw() {
        card?.draw();
        panel?.draw();
      },
      saveToCatalog: (form, build, newId) => catalog.saveToCatalog(form, build, newId),
    };
  };
}
