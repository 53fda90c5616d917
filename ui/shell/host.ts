// The only module that knows the desktop host object. Without it the page runs in preview mode.

type Listener = (payload: unknown) => void;

interface ZelkHost {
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
