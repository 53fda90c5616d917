// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { SECRET_STORE_MISSING } from "../../cloud/cloud-catalog";
import type { CatalogViewHooks } from "../../kit/vehicle-catalog";
import { ACCOUNT_SLOT, CATALOG_SLOT, CloudPanels } from "../../cloud/cloud-panels";
import { NOT_CONFIGURED } from "../../cloud/settings";
import { isValidProfile, type VehicleProfile } from "../../vehicle/profile";
import { FakeClock } from "../support/fake-clock";

function view(): CatalogViewHooks<VehicleProfile> & { messages: string[] } {
  const messages: string[] = [];
  return {
    messages,
    busy: () => false,
    setBusy: () => {},
    running: () => false,
    showMessage: (text) => void messages.push(text),
    render: () => {},
    adoptProfile: () => {},
    clearLive: () => {},
    arm: async () => {},
    navigate: () => {},
  };
}

function mount(
  settings: { supabaseUrl: string; supabaseAnonKey: string },
  readCloudSession: () => Promise<string | null>,
) {
  document.body.innerHTML = `<div id="${ACCOUNT_SLOT}"></div><div id="${CATALOG_SLOT}"></div>`;
  const hooks = view();
  const panels = new CloudPanels<VehicleProfile>({
    secrets: { readCloudSession, writeCloudSession: async () => {}, clearCloudSession: async () => {} },
    settings,
    clock: new FakeClock(),
    view: { ...hooks, render: () => panels.draw() },
    isValidProfile,
  });
  panels.attach(document.body);
  panels.draw();
  return { panels, hooks };
}

describe("cloud panels", () => {
  // What a driver sees of the card: its shown texts and fields, in order.
  const shownCard = () =>
    [...document.querySelectorAll<HTMLElement>("#account-card p, #account-card input, #account-card button")]
      .filter((node) => !node.hidden && !node.closest("[hidden]"))
      .map((node) => (node instanceof HTMLInputElement ? `[${node.type}]` : node.textContent));

  it("say on the card, in one sentence and with no form, that sign-in is not configured", async () => {
    const { panels, hooks } = mount({ supabaseUrl: "", supabaseAnonKey: "" }, async () => null);
    await panels.start();
    panels.draw();
    expect(panels.configured).toBe(false);
    expect(shownCard()).toEqual(["Sign-in is not configured on this computer."]);
    await panels.catalog.signIn("a@b.c", "x");
    expect(hooks.messages).toEqual([NOT_CONFIGURED]);
  });

  it("offer sign-in with settings", () => {
    const { panels } = mount(
      { supabaseUrl: "http://127.0.0.1:9", supabaseAnonKey: "sb_publishable_x" },
      async () => null,
    );
    panels.draw();
    expect(panels.configured).toBe(true);
    expect(shownCard()).toEqual(["Sign in to save this vehicle.", "[email]", "[password]", "Sign in"]);
    expect((document.getElementById("account-sign-in") as HTMLButtonElement).disabled).toBe(false);
  });

  it("say once that the session stays in memory when no secret service answers", async () => {
    let reads = 0;
    const { panels } = mount({ supabaseUrl: "http://127.0.0.1:9", supabaseAnonKey: "sb_publishable_x" }, () => {
      reads++;
      return Promise.reject("The desktop secret store is not available: no such name");
    });
    await panels.start();
    const note = document.getElementById("account-note");
    expect([note?.hidden, note?.textContent]).toEqual([false, SECRET_STORE_MISSING]);
    expect(reads).toBe(1);
  });
});
