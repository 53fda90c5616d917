// What the shell hands to every feature, and what a feature registers with the shell. Features
// know the shell only through these types; the composition root creates them and hands each the
// hooks other features offer it.
import type { CustomReading } from "../protocol/custom-readings";
import type { LiveStore, PacketConsumer } from "../protocol/live-store";
import type { Fuel } from "../protocol/readings";
import type { Backend, BackendEvent } from "./backend";
import type { Clock } from "./clock";

// What feeds the live data: the link, a recording that plays, or one held (paused or played to
// its end). Only the link's readings are live.
export type DataSource = "link" | "replay" | "replay-held";

export interface AppContext {
  readonly store: LiveStore;
  // False in the browser preview, where no backend exists.
  readonly desktop: boolean;
  readonly clock: Clock;
  readonly backend: Backend;
  showNotice(text: string, error?: boolean): void;
  // Empties the notice line if it still says `text`: a notice whose cause has gone, and only
  // while nothing newer has taken its place.
  withdrawNotice(text: string): void;
  navigate(view: string): void;
  currentView(): string;
  // The link is up, or a recording played back stands in for it: what views follow.
  showingData(): boolean;
  // The link itself is up: what decides whether anything can be asked of the interface.
  linkUp(): boolean;
  // The link is up and what is on it has said hello, naming itself the interface or an adapter.
  linkGreeted(): boolean;
  // The link is up or being brought up: a recording may not stand in for it then.
  linkBusy(): boolean;
  dataSource(): DataSource;
  // Sends one interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Subscribes to a backend event.
  listen(event: BackendEvent, callback: (payload: unknown) => void): Promise<void>;
  // The feature's state changed: its parts are drawn in the next frame, at most 100 ms away
  // (a view only while it is shown), together with the frame around them.
  requestRender(feature: Feature): void;
  // The same, drawn at once: for handlers whose result the user is waiting to see.
  renderNow(feature: Feature): void;
}

// The gauge ceilings of the active vehicle profile.
export interface ProfileLimits {
  // The vehicle's own readings, each a card of its own.
  readonly customReadings?: readonly CustomReading[];
  rpmMax?: number;
  speedMax?: number;
}

// The ceilings a new vehicle starts with, and the gauges' scales without one (km/h).
export const DEFAULT_LIMITS = { rpmMax: 8000, speedMax: 240 } as const;

// One sidebar group; the shell draws its buttons in `position` order.
export type NavSection = "workspace";

export interface FeatureView {
  readonly id: string;
  // The page title and the navigation button's name.
  readonly title: string;
  // The path (`d`) of the navigation icon on a 24 × 24 grid.
  readonly icon: string;
  readonly section: NavSection;
  readonly position: number;
  // The view's section markup, with `id` as its element id.
  readonly markup: string;
  // A small count beside the navigation name, refreshed by every render.
  readonly badge?: { readonly id: string; text(): string };
  // Called only while this view is the current one: when it is opened and when its feature
  // asked for a render.
  render(): void;
  // Each time the user turns to this view from another.
  opened?(): void;
  // True while what the view shows follows a clock of its own (a running count): it is then drawn
  // with the frame every 500 ms too, while shown. Ages and staleness read from the live store
  // need no such flag: the shell draws the view again when those answers change.
  followsClock?(): boolean;
}

// Markup a feature adds outside its views, written once when it is registered.
export interface FeatureMarkup {
  // After the notice line.
  readonly banner?: string;
  // The sidebar's tool buttons under the navigation.
  readonly sidebarTools?: string;
  // Dialogs, after the main column.
  readonly dialogs?: string;
}

// The link's lifecycle as the shell reports it.
export interface LinkHooks {
  // The user disconnects or pauses: awaited before the command goes out.
  stopping?(): Promise<void>;
  // The link ended: the user disconnected ("Interface disconnected during discovery"), the
  // reader closed ("Interface closed during discovery") or failed (its error text).
  interrupted?(reason: string): void;
  // A serial event was handled while the link is not up.
  linkLost?(): void;
  // The interface said hello on a link that is up: once a link.
  greeted?(): void;
  // The port opened as the interface shows an ELM327 adapter instead.
  adapterSeen?(): void;
}

// What a feature needs from the connection bar's scan controls.
export interface ScanHooks {
  // Start is disabled while this holds.
  blocksStart?(): boolean;
  // Start, Pause and Record are all disabled while this holds (a discovery run owns the scan).
  ownsScan?(): boolean;
  // There is a vehicle whose polling brings live data back after a pause.
  canResume?(): boolean;
  // Brings it back (arms the vehicle again); never rejects.
  resume?(): Promise<void>;
}

// The connection bar's Record button and the recording status line, owned by one feature.
export interface RecordControl {
  // Whether recording is possible now, with the link up.
  available(): boolean;
  label(): string;
  toggle(): Promise<void>;
  // Whether a recording runs now.
  recording?(): boolean;
  statusText(): string;
  // While recording, its elapsed time and samples for the connection bar; empty otherwise.
  progressText?(): string;
  // The last recording's file once saved, and showing it in the file manager.
  savedFile?(): string | null;
  showSaved?(): Promise<void>;
}

// The vehicle being read, owned by one feature: what the live store computes its figures with.
export interface ActiveVehicle {
  // Its fuel, for the figures computed from air flow.
  fuel(): Fuel;
  // Its own readings, computed from the replies to its custom requests.
  customReadings(): readonly CustomReading[];
}

// A recording played back in place of the link, owned by one feature. While it plays, the live
// store takes its time from the recording and nothing goes to the interface.
export interface ReplaySource {
  // The file name of the recording that feeds the live data, or null while the link does.
  replaying(): string | null;
  // The recording's time at the playhead, in milliseconds since the epoch.
  now(): number;
  // The playhead moves.
  playing(): boolean;
}

export interface Feature {
  readonly views?: readonly FeatureView[];
  readonly markup?: FeatureMarkup;
  // Sees every validated device message, in registration order, before the live store takes it in.
  readonly consumer?: PacketConsumer;
  readonly link?: LinkHooks;
  readonly scan?: ScanHooks;
  readonly record?: RecordControl;
  readonly replay?: ReplaySource;
  readonly activeVehicle?: ActiveVehicle;
  // The view to open at start-up, or null to leave the choice to others.
  initialView?(): string | null;
  // After its markup is in the page: look up elements and attach handlers.
  attach?(): void;
  // Whenever the feature's parts are drawn, whatever the current view (banners, panels inside
  // other views).
  renderAlways?(): void;
  // In the desktop host, after start-up: subscribe to backend events.
  connectHost?(): Promise<void>;
  // In the browser preview, where no backend exists.
  enterPreview?(): void;
  // The window is about to close: write what is still pending, at once. The host waits for
  // this, but not for long.
  closing?(): void;
}
