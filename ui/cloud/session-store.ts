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

export class SessionStore implements SupportedStorage {
  readonly #secret: SecretSessionCommands;
  readonly #onUnavailable: (reason: string) => void;
  readonly #memory = new Map<string, string>();
  #secretUsable = true;

  constructor(secret: SecretSessionCommands, onUnavailable: (reason: string) => void) {
    this.#secret = secret;
    this.#onUnavailable = onUnavailable;
  }

  async getItem(key: string): Promise<string | null> {
    if (key === AUTH_STORAGE_KEY && this.#secretUsable) {
      try {
        return await this.#secret.readCloudSession();
      } catch (failure) {
        this.#fallBack(failure);
      }
    }
    return this.#memory.get(key) ?? null;
  }

  async setItem(key: string, value: string): Promise<void> {
    if (key === AUTH_STORAGE_KEY && this.#secretUsable) {
      try {
        await this.#secret.writeCloudSession(value);
        return;
      } catch (failure) {
        this.#fallBack(failure);
      }
    }
    this.#memory.set(key, value);
  }

  async removeItem(key: string): Promise<void> {
    this.#memory.delete(key);
    if (key === AUTH_STORAGE_KEY && this.#secretUsable) {
      try {
        await this.#secret.clearCloudSession();
      } catch (failure) {
        this.#fallBack(failure);
      }
    }
  }

  #fallBack(failure: unknown): void {
    this.#secretUsable = false;
    this.#onUnavailable(typeof failure === "string" ? failure : String(failure));
  }
}
