// The one cloud client of a run and what the program asks of it: sign-in, sign-out, the signed-in
// address, and procedure calls. The client refreshes, retries and backs off on its own.
import { createClient, type SupabaseClient, type SupportedStorage } from "@supabase/supabase-js";
import { configuredSettings, NOT_CONFIGURED, type CloudSettings } from "./settings";
import { AUTH_STORAGE_KEY } from "./session-store";

export interface ProcedureOutcome {
  readonly data: unknown;
  readonly error: { readonly message: string } | null;
}

export interface CloudSessionDeps {
  readonly settings: CloudSettings;
  readonly storage: SupportedStorage;
  // The network; tests hand in a recorder.
  readonly fetch?: typeof fetch;
}

export class CloudSession {
  readonly #deps: CloudSessionDeps;
  #client: SupabaseClient | null = null;

  constructor(deps: CloudSessionDeps) {
    this.#deps = deps;
  }

  // The client, created on the first call. Throws NOT_CONFIGURED without settings.
  cloudClient(): SupabaseClient {
    if (this.#client) return this.#client;
    const settings = configuredSettings(this.#deps.settings);
    if (!settings) throw new Error(NOT_CONFIGURED);
    this.#client = createClient(settings.supabaseUrl, settings.supabaseAnonKey, {
      auth: {
        storageKey: AUTH_STORAGE_KEY,
        storage: this.#deps.storage,
        autoRefreshToken: true,
        persistSession: true,
        detectSessionInUrl: false,
      },
      ...(this.#deps.fetch ? { global: { fetch: this.#deps.fetch } } : {}),
    });
    return this.#client;
  }

  // The signed-in address. The e-mail goes out trimmed, the password exactly as typed.
  async signIn(email: string, password: string): Promise<string> {
    const client = this.cloudClient();
    const trimmed = email.trim();
    const { data, error } = await client.auth.signInWithPassword({ email: trimmed, password });
    if (error) throw new Error(signInFailure(error));
    return data.user?.email || trimmed;
  }

  // Ends the session on the service and forgets it here, whatever the service or the session
  // read answered: a sign-out the user asked for must not leave a session behind that signs the
  // next start in again.
  async signOut(): Promise<void> {
    const client = this.cloudClient();
    const { error } = await client.auth.signOut({ scope: "global" }).catch((failure: unknown) => ({ error: failure }));
    if (!error) return;
    for (const key of [AUTH_STORAGE_KEY, `${AUTH_STORAGE_KEY}-code-verifier`, `${AUTH_STORAGE_KEY}-user`]) {
      await this.#deps.storage.removeItem(key);
    }
    // With nothing stored the client now drops its own copy and tells its listeners.
    await client.auth.signOut({ scope: "local" });
  }

  // The stored session's address after the client's start-up (and any refresh), or null.
  async currentEmail(): Promise<string | null> {
    try {
      const { data } = await this.cloudClient().auth.getSession();
      return data.session?.user?.email ?? null;
    } catch {
      return null;
    }
  }

  async callProcedure(name: string, params: Record<string, unknown>): Promise<ProcedureOutcome> {
    let client: SupabaseClient;
    try {
      client = this.cloudClient();
    } catch (failure) {
      return { data: null, error: { message: failure instanceof Error ? failure.message : String(failure) } };
    }
    const { data, error } = await client.rpc(name, params);
    return { data: data ?? null, error: error ? { message: String(error.message) } : null };
  }
}

// The client describes a gateway failure (5xx without a usable body) by the response object's
// JSON text, "{}"; the user reads the status instead.
function signInFailure(error: { message: string; status?: number | undefined }): string {
  if (error.message === "{}" && error.status) return `HTTP ${error.status}`;
  return error.message || "Sign-in failed.";
}
