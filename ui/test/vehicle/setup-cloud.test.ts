// @vitest-environment happy-dom
// The setup view's side of the cloud account and catalog: the slots, the look-up at start,
// "Save to catalog" with the wizard's fields, and the hooks the catalog flows use.
import { describe, expect, it } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import type { VehicleProfile } from "../../vehicle/profile";
import { BANNER_MARKUP, SETUP_VIEW_MARKUP } from "../../vehicle/setup-markup";
import { VehicleSetupView } from "../../vehicle/setup-view";
import type { CatalogSaveForm, CatalogViewHooks, VehicleCloud } from "../../kit/vehicle-catalog";
import { FakeClock } from "../support/fake-clock";
import { profile } from "./fixtures";
import { expired, started, supported, value } from "./messages";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

class FakeCloud implements VehicleCloud<VehicleProfile> {
  configured = true;
  attachedTo: ParentNode | null = null;
  starts = 0;
  draws = 0;
  saves: { form: CatalogSaveForm; built: VehicleProfile }[] = [];
  attach(root: ParentNode) {
    this.attachedTo = root;
  }
  async start() {
    this.starts++;
  }
  draw() {
    this.draws++;
  }
  async saveToCatalog(form: CatalogSaveForm, build: (id: string) => VehicleProfile, newId: () => string) {
    this.saves.push({ form, built: build(newId()) });
  }
}

function makeView(stored: string | null = null) {
  const clock = new FakeClock();
  const store = new MemoryStore();
  if (stored !== null) store.setItem(PROFILES_KEY, stored);
  const cloud = new FakeCloud();
  let hooks: CatalogViewHooks<VehicleProfile> | null = null;
  const sent: string[] = [];
  const view = new VehicleSetupView({
    clock,
    store,
    linkUp: () => true,
    send: async (command) => void sent.push(command),
    clearLive: () => {},
    navigate: () => {},
    newId: () => "new-id",
    cloud: (given) => {
      hooks = given;
      return cloud;
    },
  });
  document.body.innerHTML = BANNER_MARKUP + SETUP_VIEW_MARKUP;
  view.attach();
  view.render();
  return { view, clock, store, cloud, hooks: hooks as unknown as CatalogViewHooks<VehicleProfile>, sent };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const button = (id: string) => document.getElementById(id) as HTMLButtonElement;
const setField = (id: string, text: string) => {
  (document.getElementById(id) as HTMLInputElement).value = text;
};

async function discover(h: ReturnType<typeof makeView>) {
  setField("vehicle-name", "Blue estate");
  button("learn-start").click();
  for (let i = 0; i < 5; i++) await Promise.resolve();
  for (const m of [started(), supported(0x7e8, 0, 0x80180000), value({ value: 790 }), expired()]) {
    h.view.packet(m, h.clock.now());
  }
  h.view.render();
}

describe("setup view with the cloud", () => {
  it("hands the cloud its slots once attached, looks the session up once and draws it with the view", () => {
    const h = makeView();
    const root = h.cloud.attachedTo as HTMLElement;
    expect(root.querySelector("#cloud-account-slot")).not.toBeNull();
    expect(root.querySelector("#cloud-catalog-slot")).not.toBeNull();
    expect(h.cloud.starts).toBe(1);
    const before = h.cloud.draws;
    h.view.render();
    expect(h.cloud.draws).toBe(before + 1);
  });

  it("enables Save to catalog once a discovery can be saved and sends the wizard's fields", async () => {
    const h = makeView();
    expect(button("learn-cloud").disabled).toBe(true);
    await discover(h);
    expect([button("learn-cloud").hidden, button("learn-cloud").disabled]).toEqual([false, false]);
    setField("vehicle-make", " Skoda ");
    setField("vehicle-model", "Octavia");
    setField("vehicle-year", "2015");
    setField("vehicle-engine", "1.6");
    document.querySelector<HTMLInputElement>('#vehicle-visibility input[value="published"]')!.checked = true;
    button("learn-cloud").click();
    await Promise.resolve();
    expect(h.cloud.saves).toHaveLength(1);
    const [{ form, built }] = h.cloud.saves as [{ form: CatalogSaveForm; built: VehicleProfile }];
    expect(form).toEqual({ make: " Skoda ", model: "Octavia", year: "2015", engine: "1.6", visibility: "published" });
    expect([built.id, built.name]).toEqual(["new-id", "Blue estate"]);
  });

  // A discovery saved on this computer, then given a reading of the driver's own: saving it again,
  // here or to the catalog, keeps the reading instead of building the profile afresh without it.
  it("keeps and shares the readings added to a discovery's saved copy", async () => {
    const h = makeView();
    await discover(h);
    button("learn-save").click();
    for (let i = 0; i < 20 && h.store.getItem(PROFILES_KEY) === null; i++) await settle();
    h.view.render();
    const typed = {
      name: "Gearbox oil",
      unit: "°C",
      header: "7E1",
      request: "22 1154",
      formula: "A-40",
      min: "-40",
      max: "150",
    };
    for (const [field, text] of Object.entries(typed)) setField(`custom-${field}`, text);
    button("custom-add").click();
    await settle();
    h.view.render();
    expect(document.getElementById("custom-list")?.textContent).toBe("Gearbox oil · 7E1 22 1154 · A-40 · °CRemove");

    button("learn-cloud").click();
    await settle();
    expect(h.cloud.saves[0]?.built.customReadings?.map((r) => [r.name, r.header, r.request, r.formula])).toEqual([
      ["Gearbox oil", 0x7e1, "221154", "A-40"],
    ]);
    button("learn-save").click();
    await settle();
    const stored = JSON.parse(h.store.getItem(PROFILES_KEY)!) as VehicleProfile[];
    expect(stored.map((p) => p.customReadings?.map((r) => r.name))).toEqual([["Gearbox oil"]]);
  });

  it("rests Save to catalog, saying why, on a computer without a cloud project", async () => {
    const h = makeView();
    h.cloud.configured = false;
    await discover(h);
    const save = button("learn-cloud");
    expect([save.disabled, save.title]).toEqual([true, "Sign-in is not configured on this computer."]);
    await h.view.saveToCatalog();
    expect(h.cloud.saves).toEqual([]);
  });

  it("keeps Save to catalog disabled while busy", async () => {
    const h = makeView();
    await discover(h);
    h.hooks.setBusy(true);
    h.view.render();
    expect(button("learn-cloud").disabled).toBe(true);
    button("learn-cloud").click();
    expect(h.cloud.saves).toEqual([]);
  });

  it("adopts a catalog profile: stored at the front, active, mismatch cleared", () => {
    const h = makeView(JSON.stringify([profile({ id: "old" })]));
    h.view.mismatch = true;
    h.hooks.adoptProfile(profile({ id: "c-1", name: "From the catalog" }));
    expect(h.view.profiles.map((p) => p.id)).toEqual(["c-1", "old"]);
    expect(JSON.parse(h.store.getItem(PROFILES_KEY) ?? "[]").map((p: VehicleProfile) => p.id)).toEqual(["c-1", "old"]);
    expect([h.view.active?.id, h.view.mismatch]).toEqual(["c-1", false]);
  });

  it("leaves an unreadable stored list untouched but still makes the catalog profile active", () => {
    const h = makeView("{broken");
    h.hooks.adoptProfile(profile({ id: "c-1" }));
    expect(h.store.getItem(PROFILES_KEY)).toBe("{broken");
    expect(h.view.active?.id).toBe("c-1");
  });

  it("arms through the view's own arming", async () => {
    const h = makeView();
    await h.hooks.arm(profile());
    expect(h.sent[0]).toBe("CLEAR");
    expect(h.sent.at(-1)).toBe("POLL");
  });
});
