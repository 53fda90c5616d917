// When the frame is drawn and what it draws. A feature asks for its own render when its state
// changes; the next frame (at most 100 ms later) draws the parts of every feature that asked, its
// view only while shown, and the frame around them. Time alone changes only ages, staleness and
// the live/not-live rule, all read from the live store, which tells when its answers would
// change: the frame is drawn again then (with the current view if what it drew changes), at most
// once a second. A view that follows a clock the store does not know (`followsClock`) is drawn
// every 500 ms while shown. Nothing changes, nothing is drawn, and no timer runs. While the page
// is hidden nothing is drawn either; shown again, everything is.
import type { Clock, TimerId } from "../kit/clock";
import type { DataSource, Feature } from "../kit/feature";
import type { FeatureRegistry } from "./registry";
import type { ClockHorizons } from "./render";

const RENDER_THROTTLE_MS = 100;
// What the store takes in is drawn at most this long after it came. The backend hands lines over
// once per frame, every 100 ms: each delivery draws its own frame at once instead of waiting a
// throttle of its own, and a line is shown within about 130 ms of its arrival.
const LIVE_RENDER_WAIT_MS = 30;
// A view that follows its own clock.
const RENDER_PERIOD_MS = 500;
// Ages are whole seconds: a render for them more often than this shows nothing new.
const CLOCK_RENDER_GAP_MS = 1000;
// What time alone changes is drawn this much after it changes: while lines come, the frame that
// the next delivery draws (within 100 ms, and the 30 ms it waits) shows it, and the clock wakes
// for nothing. Nobody reads an age a tenth of a second late.
export const CLOCK_SLACK_MS = RENDER_THROTTLE_MS + LIVE_RENDER_WAIT_MS;

// What the scheduler reads from the running shell, and the frame it draws.
export interface RenderSchedulerDeps {
  readonly clock: Clock;
  readonly registry: FeatureRegistry;
  // Nobody sees the page: nothing is drawn until it is shown.
  pageHidden(): boolean;
  dataSource(): DataSource;
  currentView(): string;
  // Draws the frame and the parts of `parts`; says when what it drew changes with time alone.
  draw(parts: ReadonlySet<Feature>): ClockHorizons;
}

export class RenderScheduler {
  // The source the last frame was drawn for: when it changes, every feature shows it.
  private drawnSource: DataSource = "link";
  private renderTimer: TimerId | undefined;
  private renderTimerAt = Number.POSITIVE_INFINITY;
  private frameAt = Number.NEGATIVE_INFINITY;
  private clockRunning = false;
  // Set for good by stop: a frame asked for later (a call settling) is not drawn.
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

  constructor(private readonly deps: RenderSchedulerDeps) {}

  // `followers` are drawn whenever `feature` is, because they show what it offers them.
  renderAlongside(feature: Feature, followers: readonly Feature[]): void {
    this.followers.set(feature, [...(this.followers.get(feature) ?? []), ...followers]);
  }

  // The feature's parts go into the next frame, without those that follow it.
  include(feature: Feature): void {
    this.dirty.add(feature);
  }

  // The feature's parts, and those that follow it, go into the next frame.
  mark(feature: Feature): void {
    this.dirty.add(feature);
    for (const follower of this.followers.get(feature) ?? []) this.dirty.add(follower);
  }

  requestRender(feature: Feature): void {
    this.mark(feature);
    this.scheduleRender();
  }

  renderNow(feature: Feature): void {
    this.mark(feature);
    this.renderApp();
  }

  // Something every feature may show changed (the link came up or went down): all are drawn in
  // the next frame.
  invalidateAll(): void {
    for (const feature of this.deps.registry.features) this.dirty.add(feature);
  }

  // The same, drawn at once.
  renderAll(): void {
    this.invalidateAll();
    this.renderApp();
  }

  // The frame, and the parts of the features that asked since the last one.
  renderApp(): void {
    // What asked to be drawn stays asked for; the page shown again draws everything.
    if (this.deps.pageHidden()) return;
    const source = this.deps.dataSource();
    if (source !== this.drawnSource) {
      this.drawnSource = source;
      this.invalidateAll();
    }
    this.frameAt = this.deps.clock.now();
    const parts = new Set(this.dirty);
    this.dirty.clear();
    this.followTime(this.deps.draw(parts));
  }

  // One frame `wait` ms after the first request of a burst (100 by default); requests while one is
  // pending add nothing, unless they want it sooner.
  scheduleRender(wait = RENDER_THROTTLE_MS): void {
    const { clock } = this.deps;
    if (this.renderStopped || this.deps.pageHidden()) return;
    const at = clock.now() + wait;
    if (this.renderTimer !== undefined) {
      if (this.renderTimerAt <= at) return;
      clock.clearTimeout(this.renderTimer);
    }
    this.renderTimerAt = at;
    this.renderTimer = clock.setTimeout(() => {
      this.renderTimer = undefined;
      this.renderTimerAt = Number.POSITIVE_INFINITY;
      this.renderApp();
    }, wait);
  }

  // What the store took in: drawn after the frame throttle from the last frame, and never more
  // than LIVE_RENDER_WAIT_MS later.
  scheduleLiveRender(): void {
    const throttled = this.frameAt + RENDER_THROTTLE_MS - this.deps.clock.now();
    this.scheduleRender(Math.min(LIVE_RENDER_WAIT_MS, Math.max(0, throttled)));
  }

  // From start-up on, what time changes is drawn when it changes.
  start(): void {
    this.clockRunning = true;
    this.scheduleClock();
  }

  // Nothing is drawn after this: the clock stops and a frame already asked for, or asked for
  // later, is dropped.
  stop(): void {
    this.renderStopped = true;
    this.clockRunning = false;
    this.cancelClock();
    if (this.renderTimer !== undefined) this.deps.clock.clearTimeout(this.renderTimer);
    this.renderTimer = undefined;
    this.renderTimerAt = Number.POSITIVE_INFINITY;
  }

  private followTime(horizons: ClockHorizons): void {
    this.frameDue = horizons.frame;
    if (horizons.view !== null) {
      this.viewDue = horizons.view;
      this.viewDrawnAt = this.deps.clock.now();
    }
    this.scheduleClock();
  }

  private followsClock(): boolean {
    const { registry } = this.deps;
    const view = registry.view(this.deps.currentView());
    return view !== undefined && registry.call(() => view.followsClock?.() === true, false);
  }

  // The next time the clock alone changes what is shown; Infinity when it never does.
  private clockDue(follows: boolean): number {
    const periodic = follows ? this.viewDrawnAt + RENDER_PERIOD_MS : Number.POSITIVE_INFINITY;
    const timed = Math.max(Math.min(this.frameDue, this.viewDue), this.clockRenderAt + CLOCK_RENDER_GAP_MS);
    return Math.min(periodic, timed);
  }

  private scheduleClock(): void {
    if (!this.clockRunning) return;
    const { clock } = this.deps;
    const follows = this.followsClock();
    const due = this.clockDue(follows);
    if (due === Number.POSITIVE_INFINITY) {
      this.cancelClock();
      return;
    }
    // A frame drawn meanwhile moves the time on: the timer follows it instead of waking early.
    const at = follows ? due : due + CLOCK_SLACK_MS;
    if (this.clockTimer !== undefined && this.clockTimerAt === at) return;
    this.cancelClock();
    this.clockTimerAt = at;
    this.clockTimer = clock.setTimeout(() => this.tick(), Math.max(0, at - clock.now()));
  }

  private cancelClock(): void {
    if (this.clockTimer !== undefined) this.deps.clock.clearTimeout(this.clockTimer);
    this.clockTimer = undefined;
    this.clockTimerAt = Number.POSITIVE_INFINITY;
  }

  // The frame, and the current view if what it shows changed with time or it follows a clock.
  private tick(): void {
    this.clockTimer = undefined;
    this.clockTimerAt = Number.POSITIVE_INFINITY;
    const now = this.deps.clock.now();
    const follows = this.followsClock();
    const due = this.clockDue(follows);
    if (now < due) {
      this.scheduleClock();
      return;
    }
    const owner = this.deps.registry.owner(this.deps.currentView());
    if (owner && (follows || now >= this.viewDue)) this.dirty.add(owner);
    // The gap to the next counts from the time this frame is for, so the slack does not add up.
    this.clockRenderAt = due;
    this.renderApp();
  }
}
