// Where the client keeps its session: the desktop secret store, through the backend's three
// session commands. When no secret service answers, the session lives in memory for this run
// and the owner is told once. Other keys the client may use live in memory only.
import type { SupportedStorage } from "@supabase/supabase-js";

export const AUTH_STORAGE_KEY = "zelk-obd-auth";

export interface SecretSessionCommands {
  readCloudSession(): Promise<string | null>;
  writeCloudSession(value: string): Promise<void>;
  clearCloudSession(): Promise<void>;
}

// The backend's refusal of a session larger than the secret store entry may hold: the store
// answered, so this is no reason to stop using it.
export const SESSION_TOO_LARGE = "The cloud session is too large to store.";

export class SessionStore implements SupportedStorage {
  readonly #secret: SecretSessionCommands;
  readonly #onUnavailable: (reason: string) => void;
  readonly #memory = new Map<string, string>();
  #secretUsable = true;

  constructor(secret: SecretSessionCommands, onUnavailable: (reason: string) => void) {
    this.#secret = secret;
    this.#onUnavailable = onUnavailable;
  }

  // A session kept in memory (refused for size, or no secret store) wins over the store's entry.
  async getItem(key: string): Promise<string | null> {
    const kept = this.#memory.get(key);
    if (kept !== undefined || key !== AUTH_STORAGE_KEY || !this.#secretUsable) return kept ?? null;
    try {
      return await this.#secret.readCloudSession();
    } catch (failure) {
      this.#fallBack(failure);
      return null;
    }
  }

  async setItem(key: string, value: string): Promise<void> {
    if (key === AUTH_STORAGE_KEY && this.#secretUsable) {
      try {
        await this.#secret.writeCloudSession(value);
        this.#memory.delete(key);
        return;
      } catch (failure) {
        // An older session left in the store would sign the next start in with stale tokens.
        if (failure === SESSION_TOO_LARGE) await this.#clearSecret();
        else this.#fallBack(failure);
      }
    }
    this.#memory.set(key, value);
  }

  // The store's entry is cleared even after the store failed once: it may answer again, and a
  // session removed here must not come back at the next start.
  async removeItem(key: string): Promise<void> {
    this.#memory.delete(key);
    if (key === AUTH_STORAGE_KEY) await this.#clearSecret();
  }

  async #clearSecret(): Promise<void> {
    try {
      await this.#secret.clearCloudSession();
    } catch (failure) {
      if (this.#secretUsable) this.#fallBack(failure);
    }
  }

  #fallBack(failure: unknown): void {
    this.#secretUsable = false;
    this.#onUnavailable(typeof failure === "string" ? failure : String(failure));
  }
}
