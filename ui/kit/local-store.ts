// The local-store seam. Every read says whether the value was absent, read, or unreadable; a
// caller that got "unreadable" must not write that key again (the stored text stays as it was).

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export type StoredText =
  | { readonly kind: "absent" }
  | { readonly kind: "text"; readonly text: string }
  // The store itself refused the read (storage disabled, quota, a broken profile).
  | { readonly kind: "unreadable"; readonly reason: string };

export type StoredJson =
  | { readonly kind: "absent" }
  | { readonly kind: "json"; readonly value: unknown }
  // Not JSON, or the store refused the read.
  | { readonly kind: "unreadable"; readonly reason: string };

function reasonOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export function readText(store: KeyValueStore, key: string): StoredText {
  try {
    const text = store.getItem(key);
    return text === null ? { kind: "absent" } : { kind: "text", text };
  } catch (failure) {
    return { kind: "unreadable", reason: reasonOf(failure) };
  }
}

export function readJson(store: KeyValueStore, key: string): StoredJson {
  const read = readText(store, key);
  if (read.kind !== "text") return read;
  try {
    return { kind: "json", value: JSON.parse(read.text) as unknown };
  } catch (failure) {
    return { kind: "unreadable", reason: reasonOf(failure) };
  }
}

// Writes a value; the store's own failure (quota, disabled storage) comes back as its text.
export function writeText(store: KeyValueStore, key: string, text: string): string | null {
  try {
    store.setItem(key, text);
    return null;
  } catch (failure) {
    return reasonOf(failure);
  }
}

// The web view's local store. Reaching it can itself throw, so each access looks it up anew.
export const browserStore: KeyValueStore = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
  removeItem: (key) => window.localStorage.removeItem(key),
};

// An in-memory store, for the preview and for tests.
export class MemoryStore implements KeyValueStore {
  readonly entries = new Map<string, string>();

  getItem(key: string): string | null {
    return this.entries.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.entries.set(key, value);
  }
  removeItem(key: string): void {
    this.entries.delete(key);
  }
}
