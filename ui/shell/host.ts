// The only module that knows the desktop host object. Without it the page runs in preview mode.

type Listener = (payload: unknown) => void;

interface ZelkHost {
  // The cloud project the backend was configured with; empty texts when it was not.
  readonly cloud?: { readonly supabaseUrl?: unknown; readonly supabaseAnonKey?: unknown };
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: Listener): void;
}

declare global {
  interface Window {
    zelkHost?: ZelkHost;
  }
}

function host(): ZelkHost | undefined {
  return typeof window === "undefined" ? undefined : window.zelkHost;
}

export function isDesktopHost(): boolean {
  return host() !== undefined;
}

// Calls a backend command. Rejects with the backend's error text (a string).
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = host();
  if (!h) return Promise.reject("Open ZelkOBD as a desktop app to access serial ports.");
  return h.invoke(command, args) as Promise<T>;
}

// Subscribes to a backend event.
export function listen(event: string, callback: Listener): void {
  const h = host();
  if (!h) throw new Error("Not running inside the desktop host");
  h.listen(event, callback);
}

// The cloud project's address and publishable key as the backend supplies them (the same values
// its content policy admits); empty in preview mode or when sign-in is not configured.
export function cloudSettings(): { supabaseUrl: string; supabaseAnonKey: string } {
  const cloud = host()?.cloud;
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return { supabaseUrl: text(cloud?.supabaseUrl), supabaseAnonKey: text(cloud?.supabaseAnonKey) };
}
