// What the shell hands to every view: the live store and a few operations of the shell itself.
import type { LiveStore } from "../protocol/live-store";

export type ViewId = "overview" | "signals" | "terminal" | "vehicle";

// The gauge ceilings of the active vehicle profile, once vehicle profiles exist.
export interface ProfileLimits {
  rpmMax?: number;
  speedMax?: number;
}

export interface AppContext {
  readonly store: LiveStore;
  // False in the browser preview, where no backend exists.
  readonly desktop: boolean;
  showNotice(text: string, error?: boolean): void;
  navigate(view: string): void;
  currentView(): string;
  connected(): boolean;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Calls a backend command; rejects with the backend's error text.
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Subscribes to a backend event through the same host as `invoke`.
  listen(event: string, callback: (payload: unknown) => void): Promise<void>;
  // One render 100 ms after the first request of a burst.
  scheduleRender(): void;
  // An immediate full render, for handlers that changed what is shown.
  renderApp(): void;
  // The active vehicle profile's limits, or null when none is active.
  profile(): ProfileLimits | null;
}
