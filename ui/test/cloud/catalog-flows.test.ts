// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { ACCOUNT_CARD_MARKUP, AccountCard } from "../../cloud/account-card";
import { CATALOG_MARKUP, CatalogPanel } from "../../cloud/catalog-panel";
import {
  CATALOG_FIELDS_NEEDED,
  CATALOG_PROFILE_UNUSABLE,
  catalogYear,
  CloudCatalog,
  SECRET_STORE_MISSING,
  SIGN_IN_FIRST,
  SIGNED_OUT,
  type CloudAccount,
} from "../../cloud/cloud-catalog";
import type { ProcedureOutcome } from "../../cloud/cloud-session";
import { isValidProfile, type VehicleProfile } from "../../vehicle/profile";
import { FakeClock } from "../support/fake-clock";
import { ecu, profile } from "../vehicle/fixtures";

const row = (overrides: Record<string, unknown> = {}) => ({
  id: "c-1",
  name: "Blue estate",
  make: "Skoda",
  model: "Octavia",
  year: 2015,
  engine_label: "",
  visibility: "published",
  primary_ecu: 0x7e8,
  complete: true,
  duration_seconds: 60,
  rpm_max: 7000,
  speed_max: 220,
  profile: { ecus: [ecu()] },
  ...overrides,
});

class FakeAccount implements CloudAccount {
  signedIn: string | null = null;
  signInCalls: [string, string][] = [];
  signInFailure: string | null = null;
  calls: [string, Record<string, unknown>][] = [];
  answers = new Map<string, ProcedureOutcome>();

  async signIn(email: string, password: string) {
    this.signInCalls.push([email, password]);
    if (this.signInFailure) throw new Error(this.signInFailure);
    this.signedIn = email;
    return email;
  }
  async signOut() {
    this.signedIn = null;
  }
  async currentEmail() {
    return this.signedIn;
  }
  async callProcedure(name: string, params: Record<string, unknown>) {
    this.calls.push([name, params]);
    return this.answers.get(name) ?? { data: null, error: null };
  }
}

class FakeView {
  busyFlag = false;
  runningFlag = false;
  message = { text: "", error: false };
  profiles: VehicleProfile[] = [];
  active: VehicleProfile | null = null;
  events: string[] = [];
  renders = 0;
  draw: () => void = () => {};

  busy = () => this.busyFlag;
  setBusy = (busy: boolean) => {
    this.busyFlag = busy;
  };
  running = () => this.runningFlag;
  showMessage = (text: string, error: boolean) => {
    this.message = { text, error };
  };
  render = () => {
    this.renders++;
    this.draw();
  };
  adoptProfile = (p: VehicleProfile) => {
    this.profiles = [p, ...this.profiles.filter((saved) => saved.id !== p.id)];
    this.active = p;
    this.events.push(`adopt ${p.id}`);
  };
  clearLive = () => void this.events.push("clearLive");
  arm = async (p: VehicleProfile) => void this.events.push(`arm ${p.id}`);
  navigate = (view: string) => void this.events.push(`navigate ${view}`);
}

function setup() {
  document.body.innerHTML = `<div id="root">${ACCOUNT_CARD_MARKUP}${CATALOG_MARKUP}</div>`;
  const root = document.getElementById("root")!;
  const account = new FakeAccount();
  const view = new FakeView();
  const clock = new FakeClock(1_800_000_000_000);
  let panel: CatalogPanel | null = null;
  const catalog = new CloudCatalog<VehicleProfile>({
    account,
    clock,
    view,
    isValidProfile,
    searchText: () => panel?.search.value ?? "",
  });
  const card = new AccountCard(root, catalog, view.busy);
  panel = new CatalogPanel(root, catalog, view.busy, view.running);
  view.draw = () => {
    card.draw();
    panel?.draw();
  };
  view.draw();
  const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
  const signIn = async (email = "driver@example.test", password = "secret") => {
    $<HTMLInputElement>("account-email").value = email;
    $<HTMLInputElement>("account-password").value = password;
    $<HTMLFormElement>("account-form").dispatchEvent(new Event("submit", { cancelable: true }));
    await settle();
  };
  return { root, account, view, catalog, $, signIn };
}

// Lets the handlers' promise chains run to their end.
async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

const cardTitles = () => [...document.querySelectorAll("#catalog-list .profile-title")].map((e) => e.textContent);

describe("account card", () => {
  it("signs in with the trimmed address, empties the password and refreshes the catalog", async () => {
    const { account, view, $, signIn } = setup();
    account.answers.set("list_obd_vehicles", { data: [row()], error: null });
    $<HTMLInputElement>("catalog-search").value = "  octa ";
    await signIn("  driver@example.test ", " pass ");
    expect(account.signInCalls).toEqual([["driver@example.test", " pass "]]);
    expect(account.calls).toEqual([["list_obd_vehicles", { p_search: "octa" }]]);
    expect($("account-status").textContent).toBe("Signed in as driver@example.test. Catalog saves use this account.");
    expect($<HTMLInputElement>("account-password").value).toBe("");
    expect([$("account-form").hidden, $("account-sign-out").hidden]).toEqual([true, false]);
    expect(view.message).toEqual({ text: "Signed in as driver@example.test.", error: false });
    expect(cardTitles()).toEqual(["Blue estate"]);
    expect(view.busyFlag).toBe(false);
  });

  it("shows the service's message for a wrong password and stays signed out", async () => {
    const { account, view, $, signIn } = setup();
    account.signInFailure = "Invalid login credentials";
    await signIn("driver@example.test", "wrong");
    expect(view.message).toEqual({ text: "Invalid login credentials", error: true });
    expect($("account-status").textContent).toBe(SIGN_IN_FIRST);
    expect($<HTMLInputElement>("account-password").value).toBe("wrong");
    expect([$("account-form").hidden, $("account-sign-out").hidden]).toEqual([false, true]);
  });

  it("stays signed in when only the catalog refresh fails", async () => {
    const { account, view, catalog, signIn } = setup();
    account.answers.set("list_obd_vehicles", { data: null, error: { message: "JWT expired" } });
    await signIn();
    expect(catalog.email).toBe("driver@example.test");
    expect(view.message).toEqual({ text: "JWT expired", error: true });
  });

  it("ignores a sign-in while the view is busy", async () => {
    const { account, view, signIn } = setup();
    view.busyFlag = true;
    await signIn();
    expect(account.signInCalls).toEqual([]);
  });

  it("signs out, empties the catalog and says profiles are unchanged", async () => {
    const { account, view, $, signIn } = setup();
    account.answers.set("list_obd_vehicles", { data: [row()], error: null });
    await signIn();
    $("account-sign-out").click();
    await settle();
    expect(view.message).toEqual({ text: SIGNED_OUT, error: false });
    expect($("account-status").textContent).toBe(SIGN_IN_FIRST);
    expect($("catalog-list").textContent).toBe(SIGN_IN_FIRST);
  });

  it("comes up signed in from a stored session", async () => {
    const { account, catalog, $ } = setup();
    account.signedIn = "stored@example.test";
    await catalog.start();
    expect($("account-status").textContent).toBe("Signed in as stored@example.test. Catalog saves use this account.");
    expect(account.calls.map(([name]) => name)).toEqual(["list_obd_vehicles"]);
  });

  it("says once that the session is kept in memory only", () => {
    const { catalog, $ } = setup();
    expect($("account-note").hidden).toBe(true);
    catalog.secretStoreUnavailable();
    expect([$("account-note").hidden, $("account-note").textContent]).toEqual([false, SECRET_STORE_MISSING]);
  });
});

describe("catalog search and list", () => {
  it("is refused while nobody is signed in", async () => {
    const { account, catalog, $ } = setup();
    expect($<HTMLButtonElement>("catalog-find").disabled).toBe(true);
    await catalog.search();
    expect(account.calls).toEqual([]);
  });

  it.each([
    [[row()], "Found 1 vehicle.", false],
    [[row(), row({ id: "c-2" })], "Found 2 vehicles.", false],
    [[], "No matching vehicles.", false],
  ])("reports %j as %s", async (rows, text, error) => {
    const { account, view, $, signIn } = setup();
    await signIn();
    account.answers.set("list_obd_vehicles", { data: rows, error: null });
    $("catalog-find").click();
    await settle();
    expect(view.message).toEqual({ text, error });
  });

  it("keeps the entries when a search fails", async () => {
    const { account, view, $, signIn } = setup();
    account.answers.set("list_obd_vehicles", { data: [row()], error: null });
    await signIn();
    account.answers.set("list_obd_vehicles", { data: null, error: { message: "TypeError: Load failed" } });
    $("catalog-find").click();
    await settle();
    expect(view.message).toEqual({ text: "TypeError: Load failed", error: true });
    expect(cardTitles()).toEqual(["Blue estate"]);
  });

  it("shows catalog texts holding markup as text", async () => {
    const { account, signIn } = setup();
    const markup = `<img src=x onerror="alert(1)">`;
    account.answers.set("list_obd_vehicles", {
      data: [row({ name: markup, make: "<b>Make</b>", engine_label: "&amp;" })],
      error: null,
    });
    await signIn();
    expect(document.querySelector("#catalog-list img, #catalog-list b")).toBeNull();
    expect(cardTitles()).toEqual([markup]);
    expect(document.querySelector("#catalog-list .profile-facts")?.textContent).toBe(
      "<b>Make</b> Octavia · 2015 · &amp; · Published",
    );
  });

  it("shows the empty state when signed in without entries", async () => {
    const { $, signIn } = setup();
    await signIn();
    expect($("catalog-list").textContent).toBe("No catalog vehicles yet. Save a scan, or search a published car.");
  });
});

describe("using a catalog profile", () => {
  let env: ReturnType<typeof setup>;
  beforeEach(async () => {
    env = setup();
    env.account.answers.set("list_obd_vehicles", {
      data: [row(), row({ id: "c-bad", name: "Broken", profile: { ecus: [{ ...ecu(), pages: [16] }] } })],
      error: null,
    });
    await env.signIn();
  });
  const use = async (id: string) => {
    document.querySelector<HTMLButtonElement>(`[data-use-catalog="${id}"]`)!.click();
    await settle();
  };

  it("records the choice, stores the profile, clears live data and arms it", async () => {
    await use("c-1");
    expect(env.account.calls.at(-1)).toEqual(["select_obd_vehicle", { p_vehicle_id: "c-1", p_device_uuid: null }]);
    expect(env.view.events).toEqual(["adopt c-1", "clearLive", "arm c-1", "navigate overview"]);
    expect(env.view.active?.createdAt).toBe(1_800_000_000_000);
    expect(env.view.message).toEqual({
      text: "Using Blue estate. The adapter will poll this vehicle’s saved PIDs.",
      error: false,
    });
  });

  it("refuses an entry whose ECU data fails the profile rules and changes nothing", async () => {
    await use("c-bad");
    expect(env.view.message).toEqual({ text: CATALOG_PROFILE_UNUSABLE, error: true });
    expect(env.view.events).toEqual([]);
    expect(env.account.calls.map(([name]) => name)).toEqual(["list_obd_vehicles"]);
  });

  it("does nothing while a discovery runs", async () => {
    env.view.runningFlag = true;
    await env.catalog.useCatalogProfile("c-1");
    expect(env.view.events).toEqual([]);
  });

  it("stops with the service's message when the choice cannot be recorded", async () => {
    env.account.answers.set("select_obd_vehicle", { data: null, error: { message: "Vehicle not found." } });
    await use("c-1");
    expect(env.view.message).toEqual({ text: "Vehicle not found.", error: true });
    expect(env.view.events).toEqual([]);
  });
});

describe("save to catalog", () => {
  const form = {
    make: " Skoda ",
    model: "Octavia",
    year: " 2015 ",
    engine: " 1.6 TDI ",
    visibility: "published" as const,
  };

  it.each([
    ["1979", null],
    ["2101", null],
    ["2015.5", null],
    ["20x5", null],
    ["", null],
    ["1980", 1980],
    ["2100", 2100],
  ])("reads the year %j as %s", (year, expected) => {
    expect(catalogYear({ make: "a", model: "b", year })).toBe(expected);
  });

  it.each([
    ["no make", { ...form, make: "  " }],
    ["no model", { ...form, model: "" }],
    ["a year out of range", { ...form, year: "1979" }],
  ])("refuses %s before calling the service", async (_label, bad) => {
    const env = setup();
    await env.signIn();
    await env.catalog.saveToCatalog(
      bad,
      (id) => profile({ id }),
      () => "new-id",
    );
    expect(env.view.message).toEqual({ text: CATALOG_FIELDS_NEEDED, error: true });
    expect(env.account.calls.map(([name]) => name)).toEqual(["list_obd_vehicles"]);
  });

  it("asks for a sign-in first", async () => {
    const env = setup();
    await env.catalog.saveToCatalog(
      form,
      (id) => profile({ id }),
      () => "new-id",
    );
    expect(env.view.message).toEqual({ text: SIGN_IN_FIRST, error: true });
  });

  it("saves, records the choice, keeps a local copy under the catalog's id and arms it", async () => {
    const env = setup();
    await env.signIn();
    env.account.answers.set("save_obd_vehicle", { data: [{ id: "c-9", name: "Blue estate (2)" }], error: null });
    await env.catalog.saveToCatalog(
      form,
      (id) => profile({ id, name: "Blue estate" }),
      () => "new-id",
    );
    const [save, select, list] = env.account.calls.slice(1);
    expect(save).toEqual([
      "save_obd_vehicle",
      expect.objectContaining({ p_make: "Skoda", p_year: 2015, p_engine_label: "1.6 TDI", p_visibility: "published" }),
    ]);
    expect(select).toEqual(["select_obd_vehicle", { p_vehicle_id: "c-9", p_device_uuid: null }]);
    expect(list?.[0]).toBe("list_obd_vehicles");
    expect(env.view.events).toEqual(["adopt c-9", "arm c-9", "navigate overview"]);
    expect(env.view.active?.name).toBe("Blue estate (2)");
    expect(env.view.message).toEqual({ text: "Saved Blue estate (2) to the catalog.", error: false });
    expect(env.view.busyFlag).toBe(false);
  });
});
