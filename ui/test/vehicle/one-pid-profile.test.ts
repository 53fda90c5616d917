// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { isValidProfile } from "../../vehicle/profile";
import { loadProfiles } from "../../vehicle/profile-store";
import type { VehicleSetupView } from "../../vehicle/setup-view";
import { profile } from "./fixtures";
import { openSetupView } from "./setup-harness";
import { status } from "./messages";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function makeView(store: MemoryStore, adapter: boolean) {
  const { view, sent } = openSetupView(store, adapter);
  return { view, sent };
}

async function choose(view: VehicleSetupView): Promise<void> {
  document.querySelector<HTMLButtonElement>('[data-use-profile="a"]')!.click();
  await settle();
  view.render();
}

function storeWith(fields: Record<string, unknown> = {}): MemoryStore {
  const store = new MemoryStore();
  store.setItem(PROFILES_KEY, JSON.stringify([{ ...profile({ id: "a" }), ...fields }]));
  return store;
}

describe("a vehicle that answers one reading a request", () => {
  it("is remembered in its profile, and the next connection's adapter is told so before it polls", async () => {
    const store = storeWith();
    const first = makeView(store, true);
    await choose(first.view);
    expect(first.sent).not.toContain("ONE PID");
    first.view.packet(status(), 0);
    expect(loadProfiles(store)[0]!.onePid).toBeUndefined();
    first.view.packet(status({ one_pid: true }), 0);
    expect(loadProfiles(store)[0]!.onePid).toBe(true);

    const next = makeView(store, true);
    await choose(next.view);
    expect(next.sent[0]).toBe("ONE PID");
    expect(next.sent).toContain("POLL");
  });

  it("is not told to the interface's own firmware, which has no such command", async () => {
    const { view, sent } = makeView(storeWith({ onePid: true }), false);
    await choose(view);
    expect(sent).not.toContain("ONE PID");
    expect(sent).toContain("POLL");
  });

  it.each([
    ["absent, as in profiles saved before", {}, true],
    ["true", { onePid: true }, true],
    ["false", { onePid: false }, true],
    ["not a boolean", { onePid: "yes" }, false],
  ])("a profile with the flag %s is read as valid: %s", (_name, fields, valid) => {
    expect(isValidProfile({ ...profile(), ...fields })).toBe(valid);
  });
});
