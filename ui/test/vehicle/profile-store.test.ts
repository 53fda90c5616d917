import { describe, expect, it } from "vitest";
import { MemoryStore, type KeyValueStore } from "../../kit/local-store";
import type { VehicleProfile } from "../../vehicle/profile";
import { loadProfiles, prefixedFailure, saveProfile } from "../../vehicle/profile-store";
import { profile } from "./fixtures";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

const FORMAT = "Error: Saved vehicle profiles have an unsupported format. They have not been changed.";

function storeWith(text: string | null): MemoryStore {
  const store = new MemoryStore();
  if (text !== null) store.setItem(PROFILES_KEY, text);
  return store;
}

function failureOf(run: () => unknown): string {
  try {
    run();
  } catch (failure) {
    return prefixedFailure(failure);
  }
  throw new Error("expected a failure");
}

const many = (count: number) => Array.from({ length: count }, (_, i) => profile({ id: `p-${i}` }));

describe("loadProfiles", () => {
  it.each([
    ["an absent key", null, []],
    ["an empty array", "[]", []],
    [
      "two profiles, order kept",
      JSON.stringify([profile({ id: "b" }), profile({ id: "a" })]),
      [profile({ id: "b" }), profile({ id: "a" })],
    ],
    ["fifty profiles", JSON.stringify(many(50)), many(50)],
  ])("reads %s", (_, text, expected) => {
    expect(loadProfiles(storeWith(text))).toEqual(expected);
  });

  it("keeps members it does not know", () => {
    const stored = [{ ...profile(), make: "Jaguar" }];
    expect(loadProfiles(storeWith(JSON.stringify(stored)))).toEqual(stored);
  });

  it.each([
    ["51 profiles", JSON.stringify(many(51))],
    ["an object", JSON.stringify({ profiles: [] })],
    ["two profiles with one id", JSON.stringify([profile(), profile()])],
    ["another protocol", JSON.stringify([{ ...profile(), protocol: "kline" }])],
    ["null", "null"],
  ])("refuses %s with the format message and writes nothing", (_, text) => {
    const store = storeWith(text);
    expect(failureOf(() => loadProfiles(store))).toBe(FORMAT);
    expect(store.getItem(PROFILES_KEY)).toBe(text);
  });

  it("fails with the JSON reader's own text, unprefixed", () => {
    const store = storeWith("{not json");
    const text = failureOf(() => loadProfiles(store));
    expect(text).not.toMatch(/^Error: /);
    expect(text.length).toBeGreaterThan(0);
    expect(store.getItem(PROFILES_KEY)).toBe("{not json");
  });

  it("passes on the store's refusal to read", () => {
    const refusing: KeyValueStore = {
      getItem: () => {
        throw new Error("SecurityError: storage disabled");
      },
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    expect(failureOf(() => loadProfiles(refusing))).toBe("SecurityError: storage disabled");
  });
});

describe("saveProfile", () => {
  function savedIds(store: MemoryStore): string[] {
    return (JSON.parse(store.getItem(PROFILES_KEY) ?? "[]") as VehicleProfile[]).map((p) => p.id);
  }

  it("puts the newest first and moves a saved id to the front", () => {
    const store = new MemoryStore();
    let list: VehicleProfile[] = [];
    for (const id of ["A", "B", "C"]) list = saveProfile(store, list, profile({ id }));
    expect(list.map((p) => p.id)).toEqual(["C", "B", "A"]);
    expect(savedIds(store)).toEqual(["C", "B", "A"]);
    list = saveProfile(store, list, profile({ id: "A", name: "Renamed" }));
    expect(list.map((p) => p.id)).toEqual(["A", "C", "B"]);
    expect(list[0]?.name).toBe("Renamed");
    expect(savedIds(store)).toEqual(["A", "C", "B"]);
  });

  it("refuses a 51st profile and leaves the 50 stored as they were; an existing id still saves", () => {
    const stored = JSON.stringify(many(50));
    const store = storeWith(stored);
    const list = loadProfiles(store);
    expect(failureOf(() => saveProfile(store, list, profile({ id: "new" })))).toBe(
      "Error: The local profile limit of 50 has been reached.",
    );
    expect(store.getItem(PROFILES_KEY)).toBe(stored);
    const next = saveProfile(store, list, profile({ id: "p-49", name: "Again" }));
    expect(next).toHaveLength(50);
    expect(savedIds(store)[0]).toBe("p-49");
  });

  it("refuses an invalid profile without writing", () => {
    const store = storeWith("[]");
    expect(failureOf(() => saveProfile(store, [], profile({ rpmMax: 999 })))).toBe(
      "Error: The vehicle profile is incomplete or invalid.",
    );
    expect(store.getItem(PROFILES_KEY)).toBe("[]");
  });

  it("passes the store's write failure through unchanged", () => {
    const full: KeyValueStore = {
      getItem: () => null,
      setItem: () => {
        throw new Error("QuotaExceededError: the quota has been exceeded.");
      },
      removeItem: () => undefined,
    };
    expect(failureOf(() => saveProfile(full, [], profile()))).toBe("QuotaExceededError: the quota has been exceeded.");
  });

  it("leaves the caller's list untouched", () => {
    const list = [profile({ id: "A" })];
    saveProfile(new MemoryStore(), list, profile({ id: "B" }));
    expect(list.map((p) => p.id)).toEqual(["A"]);
  });
});
