// The running shell: link state, registered features, current view, render scheduling, and the
// context handed to every feature.
//
// Rendering: a feature asks for its own render when its state changes; the next frame (at most
// 100 ms later) draws the parts of every feature that asked, its view only while shown, and the
// frame around them. Time alone changes only ages, staleness and the live/not-live rule, all read
// from the live store, which tells when its answers would change: the frame is drawn again then
// (with the current view if what it drew changes), at most once a second. A view that follows a
// clock the store does not know (`followsClock`) is drawn every 500 ms while shown. Nothing
// changes, nothing is drawn, and no timer runs. While the page is hidden nothing is drawn either;
// shown again, everything is.
import type { CustomReading } from "../protocol/custom-readings";
import { type Backend, type BackendEvent, createBackend } from "../kit/backend";
import { type Clock, systemClock, type TimerId } from "../kit/clock";
import type { AppContext, DataSource, Feature } from "../kit/feature";
import { createLiveStore, type LiveStore } from "../protocol/live-store";
import { MAX_READINGS } from "../protocol/reading-bound";
import { DEFAULT_FUEL, type Fuel } from "../protocol/readings";
import { mountFeature } from "./mount";
import { showView } from "./navigation";
import { deviceNotice } from "./device-notices";
import { noticeText, showNotice } from "./notice";
import type { LinkKinds } from "./link-kind";
import { PortPicker } from "./port-picker";
import { FeatureRegistry } from "./registry";
import { Link } from "./link";
import { LinkSilence } from "./link-silence";
import { type ClockHorizons, renderApp } from "./render";
import { replayGuarded } from "./replay-guard";

export interface HostApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // biome-ignore lint/suspicious/noConfusingVoidType: the host answers with nothing or with a promise, either is fine
  listen(event: string, callback: (payload: unknown) => void): void | Promise<unknown>;
}

const RENDER_THROTTLE_MS = 100;
// What the store takes in is drawn at most this long after it came. The backend hands lines over
// once per frame, every 100 ms: each delivery draws its own frame at once instead of waiting a
// throttle of its own, and a line is shown within about 130 ms of its arrival.
const LIVE_RENDER_WAIT_MS = 30;
// A view that follows its own clock.
const RENDER_PERIOD_MS = 500;
// Ages are whole seconds: a render for them more often than this shows nothing new.
const CLOCK_RENDER_GAP_MS = 1000;
const NO_VIEW_TITLE = "ZelkOBD";
const TOO_MANY_READINGS_NOTICE = `This device sends more than ${MAX_READINGS.toLocaleString("en-GB")} different readings: those not updated for longest are no longer shown`;

export class Shell implements AppContext {
  readonly store: LiveStore;
  readonly backend: Backend;
  readonly link = new Link(() => this.renderAll());
  readonly registry = new FeatureRegistry((text) => showNotice(text, true));
  readonly picker: PortPicker;
  // The active vehicle's fuel, for figures computed from air flow; set by the composition root.
  vehicleFuel: () => Fuel = () => DEFAULT_FUEL;
  vehicleCustomReadings: () => readonly CustomReading[] = () => [];
  // Nobody sees the page (its window minimised or unmapped): nothing is drawn until it is shown.
  pageHidden: () => boolean = () => typeof document !== "undefined" && document.visibilityState === "hidden";
  // What is plugged into each port, set when the composition root attaches the choice.
  linkKinds: LinkKinds | null = null;
  // The interface's first line and its acknowledgement of START, each within its limit.
  readonly silence: LinkSilence;
  private view = "";
  // The source the last frame was drawn for: when it changes, every feature shows it.
  private drawnSource: DataSource = "link";
  private renderTimer: TimerId | undefined;
  private renderTimerAt = Number.POSITIVE_INFINITY;
  private frameAt = Number.NEGATIVE_INFINITY;
  private clockRunning = false;
  // Set for good by stopRenderTimer: a frame asked for later (a call settling) is not drawn.
  private renderStopped = false;
  private clockTimer: TimerId | undefined;
  private clockTimerAt = Number.POSITIVE_INFINITY;
  // When what the last renders drew changes with time alone: the frame, the current view.
  private frameDue = Number.POSITIVE_INFINITY;
  private viewDue = Number.POSITIVE_INFINITY;
  private viewDrawnAt = Number.NEGATIVE_INFINITY;
  private clockRenderAt = Number.NEGATIVE_INFINITY;
  // The features whose parts the next frame draws.
  private readonly dirty = new Set<Feature>();
  // Features drawn whenever another one is: they show what it offers them.
  private readonly followers = new Map<Feature, Feature[]>();

  constructor(
    readonly host: HostApi,
    readonly desktop: boolean,
    readonly clock: Clock = systemClock,
  ) {
    // A recording played back stands in for the link: its readings count as live, on its own time.
    this.store = createLiveStore({
      connected: () => this.connected(),
      now: () => this.sourceNow(),
      readingsDropped: () => showNotice(TOO_MANY_READINGS_NOTICE, true),
      fuel: () => this.registry.call(() => this.vehicleFuel(), DEFAULT_FUEL),
      customReadings: () => this.registry.call(() => this.vehicleCustomReadings(), []),
    });
    // The frame shows the latest status; the notice line what the interface said.
    this.store.subscribe((message) => {
      if (message?.type === "hello") this.link.hello();
      if (message?.type === "session") this.silence.acknowledged();
      const notice = message && deviceNotice(message, noticeText());
      if (notice) showNotice(notice.text, notice.error);
      this.scheduleRender(this.liveRenderWait());
    });
    this.backend = replayGuarded(
      createBackend((command, args) => host.invoke(command, args)),
      () => this.replaying() !== null,
    );
    this.picker = new PortPicker();
    this.silence = new LinkSilence(clock, (text) => showNotice(text, true));
    this.link.watch({ greeted: () => this.registry.each((feature) => feature.link?.greeted?.()) });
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
    this.dirty.add(feature);
  }

  // `followers` are drawn whenever `feature` is, because they show what it offers them.
  renderAlongside(feature: Feature, followers: readonly Feature[]): void {
    this.followers.set(feature, [...(this.followers.get(feature) ?? []), ...followers]);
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
    if (owner) this.mark(owner);
    this.renderApp();
  }

  currentView(): string {
    return this.view;
  }

  // The link is up, or a recording stands in for it: either way the views show live data.
  connected(): boolean {
    return this.link.connected || this.replaying() !== null;
  }

  linkUp(): boolean {
    return this.link.connected;
  }

  linkGreeted(): boolean {
    return this.link.greeted;
  }

  linkBusy(): boolean {
    return this.link.connected || this.link.connecting;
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
    this.mark(feature);
    this.scheduleRender();
  }

  renderNow(feature: Feature): void {
    this.mark(feature);
    this.renderApp();
  }

  private mark(feature: Feature): void {
    this.dirty.add(feature);
    for (const follower of this.followers.get(feature) ?? []) this.dirty.add(follower);
  }

  // Something every feature may show changed (the link came up or went down): all are drawn in
  // the next frame.
  invalidateAll(): void {
    for (const feature of this.registry.features) this.dirty.add(feature);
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
    this.invalidateAll();
    this.renderApp();
  }

  // The frame, and the parts of the features that asked since the last one.
  renderApp(): void {
    // What asked to be drawn stays asked for; the page shown again draws everything.
    if (this.pageHidden()) return;
    const source = this.dataSource();
    if (source !== this.drawnSource) {
      this.drawnSource = source;
      this.invalidateAll();
    }
    this.frameAt = this.clock.now();
    const parts = new Set(this.dirty);
    this.dirty.clear();
    this.followTime(renderApp(this, parts));
  }

  // One frame `wait` ms after the first request of a burst (100 by default); requests while one is
  // pending add nothing, unless they want it sooner.
  scheduleRender(wait = RENDER_THROTTLE_MS): void {
    if (this.renderStopped || this.pageHidden()) return;
    const at = this.clock.now() + wait;
    if (this.renderTimer !== undefined) {
      if (this.renderTimerAt <= at) return;
      this.clock.clearTimeout(this.renderTimer);
    }
    this.renderTimerAt = at;
    this.renderTimer = this.clock.setTimeout(() => {
      this.renderTimer = undefined;
      this.renderTimerAt = Number.POSITIVE_INFINITY;
      this.renderApp();
    }, wait);
  }

  // New data waits for the frame throttle from the last frame, and never more than
  // LIVE_RENDER_WAIT_MS.
  private liveRenderWait(): number {
    const throttled = this.frameAt + RENDER_THROTTLE_MS - this.clock.now();
    return Math.min(LIVE_RENDER_WAIT_MS, Math.max(0, throttled));
  }

  // From start-up on, what time changes is drawn when it changes.
  startRenderTimer(): void {
    this.clockRunning = true;
    this.scheduleClock();
  }

  // Nothing is drawn after this: the clock stops and a frame already asked for, or asked for
  // later, is dropped.
  stopRenderTimer(): void {
    this.renderStopped = true;
    this.clockRunning = false;
    this.cancelClock();
    if (this.renderTimer !== undefined) this.clock.clearTimeout(this.renderTimer);
    this.renderTimer = undefined;
    this.renderTimerAt = Number.POSITIVE_INFINITY;
  }

  private followTime(horizons: ClockHorizons): void {
    this.frameDue = horizons.frame;
    if (horizons.view !== null) {
      this.viewDue = horizons.view;
      this.viewDrawnAt = this.clock.now();
    }
    this.scheduleClock();
  }

  private followsClock(): boolean {
    const view = this.registry.view(this.view);
    return view !== undefined && this.registry.call(() => view.followsClock?.() === true, false);
  }

  // The next time the clock alone changes what is shown; Infinity when it never does.
  private clockDue(follows: boolean): number {
    const periodic = follows ? this.viewDrawnAt + RENDER_PERIOD_MS : Number.POSITIVE_INFINITY;
    const timed = Math.max(Math.min(this.frameDue, this.viewDue), this.clockRenderAt + CLOCK_RENDER_GAP_MS);
    return Math.min(periodic, timed);
  }

  private scheduleClock(): void {
    if (!this.clockRunning) return;
    const due = this.clockDue(this.followsClock());
    if (due === Number.POSITIVE_INFINITY) {
      this.cancelClock();
      return;
    }
    if (this.clockTimer !== undefined && this.clockTimerAt <= due) return;
    this.cancelClock();
    this.clockTimerAt = due;
    this.clockTimer = this.clock.setTimeout(() => this.tick(), Math.max(0, due - this.clock.now()));
  }

  private cancelClock(): void {
    if (this.clockTimer !== undefined) this.clock.clearTimeout(this.clockTimer);
    this.clockTimer = undefined;
    this.clockTimerAt = Number.POSITIVE_INFINITY;
  }

  // The frame, and the current view if what it shows changed with time or it follows a clock.
  private tick(): void {
    this.clockTimer = undefined;
    this.clockTimerAt = Number.POSITIVE_INFINITY;
    const now = this.clock.now();
    const follows = this.followsClock();
    if (now < this.clockDue(follows)) {
      this.scheduleClock();
      return;
    }
    const owner = this.registry.owner(this.view);
    if (owner && (follows || now >= this.viewDue)) this.dirty.add(owner);
    this.clockRenderAt = now;
    this.renderApp();
  }
}
