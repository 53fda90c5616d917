// The running shell: link state, registered features, current view, and the context handed to
// every feature. When the frame is drawn is its render scheduler's.
import { type Backend, type BackendEvent, createBackend } from "../kit/backend";
import type { Clock } from "../kit/clock";
import type { KeyValueStore } from "../kit/local-store";
import type { AppContext, DataSource, Feature } from "../kit/feature";
import { createLiveStore, type LiveStore } from "../protocol/live-store";
import { MAX_READINGS } from "../protocol/reading-bound";
import { DEFAULT_FUEL } from "../protocol/readings";
import { mountFeature } from "./mount";
import { showView } from "./navigation";
import { deviceNotice } from "./device-notices";
import { noticeText, showNotice } from "./notice";
import { PortKinds } from "./port-kinds";
import { PortPicker } from "./port-picker";
import { FeatureRegistry } from "./registry";
import { Link } from "./link";
import { LinkSilence } from "./link-silence";
import { renderApp } from "./render";
import { RenderScheduler } from "./render-scheduler";
import { replayGuarded } from "./replay-guard";

export interface HostApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // biome-ignore lint/suspicious/noConfusingVoidType: the host answers with nothing or with a promise, either is fine
  listen(event: string, callback: (payload: unknown) => void): void | Promise<unknown>;
}

const NO_VIEW_TITLE = "ZelkOBD";
const TOO_MANY_READINGS_NOTICE = `This device sends more than ${MAX_READINGS.toLocaleString("en-GB")} different readings: those not updated for longest are no longer shown`;

export class Shell implements AppContext {
  // Every call into a feature goes through here, guarded.
  readonly registry = new FeatureRegistry((text) => showNotice(text, true));
  // When frames are drawn and what they draw.
  readonly frames: RenderScheduler;
  // The link's phase and generation; every feature may show it.
  readonly link: Link;
  // The interface's first line and its acknowledgement of START, each within its limit.
  readonly silence: LinkSilence;
  readonly store: LiveStore;
  readonly backend: Backend;
  readonly picker = new PortPicker();
  // What the driver says is plugged into each port.
  readonly portKinds: PortKinds;
  private view = "";

  constructor(
    readonly host: HostApi,
    readonly desktop: boolean,
    readonly clock: Clock,
    keyValues: KeyValueStore,
  ) {
    this.frames = new RenderScheduler({
      clock,
      registry: this.registry,
      pageHidden: () => this.pageHidden(),
      dataSource: () => this.dataSource(),
      currentView: () => this.view,
      draw: (parts) => renderApp(this, parts),
    });
    this.link = new Link(() => this.frames.renderAll());
    this.link.watch({ greeted: () => this.registry.each((feature) => feature.link?.greeted?.()) });
    this.silence = new LinkSilence(clock, (text) => showNotice(text, true));
    // A recording played back stands in for the link: its readings count as live, on its own time.
    this.store = createLiveStore({
      showingData: () => this.showingData(),
      now: () => this.sourceNow(),
      readingsDropped: () => showNotice(TOO_MANY_READINGS_NOTICE, true),
      fuel: () => this.registry.call(() => this.registry.activeVehicle()?.fuel() ?? DEFAULT_FUEL, DEFAULT_FUEL),
      customReadings: () => this.registry.call(() => this.registry.activeVehicle()?.customReadings() ?? [], []),
    });
    // The frame shows the latest status; the notice line what the interface said.
    this.store.subscribe((message) => {
      const notice = message && deviceNotice(message, noticeText());
      if (notice) showNotice(notice.text, notice.error);
      this.frames.scheduleLiveRender();
    });
    this.backend = replayGuarded(
      createBackend((command, args) => host.invoke(command, args)),
      () => this.replaying() !== null,
    );
    this.portKinds = new PortKinds(keyValues);
  }

  // A line of the current link, in one direction: the store takes it in, the link and its
  // silence learn what it says of them (the interface's hello, the scan's acknowledgement), and
  // only then does anyone hear of it.
  takeLinkLine(line: string): void {
    this.silence.heard();
    const message = this.store.takeDeviceLine(line);
    if (message?.type === "hello") this.link.hello();
    if (message?.type === "session") this.silence.acknowledged();
    this.store.announce(message);
  }

  // Nobody sees the page (its window minimised or unmapped): nothing is drawn until it is shown.
  pageHidden(): boolean {
    return typeof document !== "undefined" && document.visibilityState === "hidden";
  }

  // Adds a feature: its markup goes into the frame and its consumer after those registered before.
  register(feature: Feature): void {
    this.registry.add(feature);
    this.registry.call(() => mountFeature(feature, (view) => this.navigate(view)), undefined);
    const consumer = feature.consumer;
    if (consumer) {
      this.store.addConsumer({
        packet: (message, now) => this.registry.call(() => consumer.packet(message, now), undefined),
        clear: () => this.registry.call(() => consumer.clear?.(), undefined),
        forget: (keys) => this.registry.call(() => consumer.forget?.(keys), undefined),
      });
    }
    this.frames.include(feature);
  }

  // `followers` are drawn whenever `feature` is, because they show what it offers them.
  renderAlongside(feature: Feature, followers: readonly Feature[]): void {
    this.frames.renderAlongside(feature, followers);
  }

  showNotice(text: string, error = false): void {
    showNotice(text, error);
  }

  withdrawNotice(text: string): void {
    if (noticeText() === text) showNotice("");
  }

  navigate(view: string): void {
    const opened = view !== this.view;
    this.view = view;
    if (opened) this.registry.call(() => this.registry.view(view)?.opened?.(), undefined);
    showView(view, this.registry.view(view)?.title ?? NO_VIEW_TITLE);
    const owner = this.registry.owner(view);
    if (owner) this.frames.mark(owner);
    this.renderApp();
  }

  currentView(): string {
    return this.view;
  }

  // The link is up, or a recording stands in for it: either way the views show live data.
  showingData(): boolean {
    return this.link.up || this.replaying() !== null;
  }

  linkUp(): boolean {
    return this.link.up;
  }

  linkGreeted(): boolean {
    return this.link.greeted;
  }

  linkBusy(): boolean {
    return this.link.up || this.link.connecting;
  }

  // The file name of the recording that feeds the live data, or null while the link does.
  replaying(): string | null {
    const source = this.registry.replay();
    return source ? this.registry.call(() => source.replaying(), null) : null;
  }

  dataSource(): DataSource {
    const source = this.registry.replay();
    if (!source || this.replaying() === null) return "link";
    return this.registry.call(() => source.playing(), false) ? "replay" : "replay-held";
  }

  private sourceNow(): number {
    const source = this.registry.replay();
    return source && this.replaying() !== null ? source.now() : this.clock.now();
  }

  async send(command: string): Promise<void> {
    await this.backend.sendCommand(command);
    // What the interface now runs, for a reconnect to run again.
    this.link.sent(command);
  }

  async listen(event: BackendEvent, callback: (payload: unknown) => void): Promise<void> {
    await this.host.listen(event, callback);
  }

  requestRender(feature: Feature): void {
    this.frames.requestRender(feature);
  }

  renderNow(feature: Feature): void {
    this.frames.renderNow(feature);
  }

  // Something every feature may show changed (the link came up or went down): all are drawn in
  // the next frame.
  invalidateAll(): void {
    this.frames.invalidateAll();
  }

  // The page is shown again, or hidden: the backend paces its events to it, and a page shown
  // draws everything at once.
  pageVisibilityChanged(): void {
    const hidden = this.pageHidden();
    if (this.desktop) void this.backend.setPageVisibility(hidden ? "hidden" : "visible").catch(() => undefined);
    if (!hidden) this.renderAll();
  }

  // The same, drawn at once.
  renderAll(): void {
    this.frames.renderAll();
  }

  // The frame, and the parts of the features that asked since the last one.
  renderApp(): void {
    this.frames.renderApp();
  }

  // One frame `wait` ms after the first request of a burst (100 by default).
  scheduleRender(wait?: number): void {
    this.frames.scheduleRender(wait);
  }

  // From start-up on, what time changes is drawn when it changes.
  startRenderTimer(): void {
    this.frames.start();
  }

  // Nothing is drawn after this.
  stopRenderTimer(): void {
    this.frames.stop();
  }
}
