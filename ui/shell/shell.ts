// The running shell: link state, registered features, current view, render scheduling, and the
// context handed to every feature.
import { type Backend, type BackendEvent, createBackend } from "../kit/backend";
import { type Clock, systemClock, type TimerId } from "../kit/clock";
import type { AppContext, Feature } from "../kit/feature";
import { createLiveStore, type LiveStore } from "../protocol/live-store";
import { mountFeature } from "./mount";
import { showView } from "./navigation";
import { noticeText, showNotice } from "./notice";
import { PortPicker } from "./port-picker";
import { FeatureRegistry } from "./registry";
import { type LinkState, renderApp } from "./render";

export interface HostApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // biome-ignore lint/suspicious/noConfusingVoidType: the host answers with nothing or with a promise, either is fine
  listen(event: string, callback: (payload: unknown) => void): void | Promise<unknown>;
}

const RENDER_THROTTLE_MS = 100;
const RENDER_PERIOD_MS = 500;
const NO_VIEW_TITLE = "ZelkOBD";

export class Shell implements AppContext {
  readonly store: LiveStore;
  readonly backend: Backend;
  readonly link: LinkState = { connected: false, connecting: false, generation: 0, endedGeneration: -1 };
  readonly registry = new FeatureRegistry();
  readonly picker: PortPicker;
  private view = "";
  private renderPending = false;
  private renderTimer: TimerId | undefined;

  constructor(
    readonly host: HostApi,
    readonly desktop: boolean,
    readonly clock: Clock = systemClock,
  ) {
    this.store = createLiveStore({
      showNotice,
      noticeText,
      connected: () => this.link.connected,
      now: () => clock.now(),
    });
    this.backend = createBackend((command, args) => host.invoke(command, args));
    this.picker = new PortPicker();
  }

  // Adds a feature: its markup goes into the frame and its consumer into its slot.
  register(feature: Feature): void {
    this.registry.add(feature);
    mountFeature(feature, (view) => this.navigate(view));
    if (feature.consumer) this.store.setConsumer(feature.consumer.slot, feature.consumer.consumer);
  }

  showNotice(text: string, error = false): void {
    showNotice(text, error);
  }

  navigate(view: string): void {
    this.view = view;
    showView(view, this.registry.view(view)?.title ?? NO_VIEW_TITLE);
    this.renderApp();
  }

  currentView(): string {
    return this.view;
  }

  connected(): boolean {
    return this.link.connected;
  }

  send(command: string): Promise<void> {
    return this.backend.sendCommand(command);
  }

  async listen(event: BackendEvent, callback: (payload: unknown) => void): Promise<void> {
    await this.host.listen(event, callback);
  }

  renderApp(): void {
    renderApp(this);
  }

  // One render 100 ms after the first request of a burst; requests while one is pending add nothing.
  scheduleRender(): void {
    if (this.renderPending) return;
    this.renderPending = true;
    this.clock.setTimeout(() => {
      this.renderPending = false;
      this.renderApp();
    }, RENDER_THROTTLE_MS);
  }

  startRenderTimer(): void {
    this.renderTimer ??= this.clock.setInterval(() => this.renderApp(), RENDER_PERIOD_MS);
  }

  stopRenderTimer(): void {
    if (this.renderTimer !== undefined) this.clock.clearInterval(this.renderTimer);
    this.renderTimer = undefined;
  }
}
