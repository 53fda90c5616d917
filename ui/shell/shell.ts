// The running shell: link state, current view, render scheduling, and the context handed to views.
import { renderConsole, renderSignals } from "../inspect/index";
import { renderDashboard } from "../dashboard/index";
import { createLiveStore, type LiveStore } from "../protocol/live-store";
import type { AppContext, ProfileLimits } from "./context";
import type { Extensions } from "./extensions";
import { showView } from "./navigation";
import { noticeText, showNotice } from "./notice";
import { PortPicker } from "./port-picker";
import { renderApp } from "./render";

export interface HostApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, callback: (payload: unknown) => void): void | Promise<unknown>;
}

export interface LinkState {
  connected: boolean;
  connecting: boolean;
  // Incremented before every connect and disconnect; events of other generations are ignored.
  generation: number;
  // The generation whose reader has already reported its end (see the connect action).
  endedGeneration: number;
}

export interface ViewRenderers {
  dashboard(ctx: AppContext): void;
  signals(ctx: AppContext): void;
  console(ctx: AppContext): void;
}

const RENDER_THROTTLE_MS = 100;
const RENDER_PERIOD_MS = 500;

export class Shell implements AppContext {
  readonly store: LiveStore;
  readonly link: LinkState = { connected: false, connecting: false, generation: 0, endedGeneration: -1 };
  readonly ext: Extensions = { setup: null, learning: null, recording: null };
  readonly picker: PortPicker;
  readonly views: ViewRenderers = {
    dashboard: renderDashboard,
    signals: renderSignals,
    console: renderConsole,
  };
  private view = "overview";
  private renderPending = false;
  private renderTimer: ReturnType<typeof setInterval> | undefined;

  constructor(
    readonly host: HostApi,
    readonly desktop: boolean,
    now?: () => number,
  ) {
    this.store = createLiveStore({
      showNotice,
      noticeText,
      connected: () => this.link.connected,
      ...(now ? { now } : {}),
    });
    this.picker = new PortPicker();
  }

  showNotice(text: string, error = false): void {
    showNotice(text, error);
  }

  navigate(view: string): void {
    this.view = view;
    showView(view);
    this.renderApp();
  }

  currentView(): string {
    return this.view;
  }

  connected(): boolean {
    return this.link.connected;
  }

  async send(command: string): Promise<void> {
    await this.host.invoke("send_command", { command });
  }

  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.host.invoke<T>(command, args);
  }

  async listen(event: string, callback: (payload: unknown) => void): Promise<void> {
    await this.host.listen(event, callback);
  }

  profile(): ProfileLimits | null {
    return this.ext.setup?.profile() ?? null;
  }

  renderApp(): void {
    renderApp(this);
  }

  // One render 100 ms after the first request of a burst; requests while one is pending add nothing.
  scheduleRender(): void {
    if (this.renderPending) return;
    this.renderPending = true;
    setTimeout(() => {
      this.renderPending = false;
      this.renderApp();
    }, RENDER_THROTTLE_MS);
  }

  startRenderTimer(): void {
    this.renderTimer ??= setInterval(() => this.renderApp(), RENDER_PERIOD_MS);
  }

  stopRenderTimer(): void {
    clearInterval(this.renderTimer);
    this.renderTimer = undefined;
  }
}
