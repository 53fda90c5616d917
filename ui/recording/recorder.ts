// The record button, the one-second recording loop and the stop that every path shares.
//
// Everything runs on the UI thread but interleaves at backend calls; three flags keep the paths
// apart: `busy` stops a second click, `inFlight` keeps ticks from overlapping, and `recording` is
// cleared first by stopRecording so only the first of several concurrent stops carries it out,
// and no tick starts after it.
import type { Backend } from "../kit/backend";
import type { Clock, TimerId } from "../kit/clock";
import { failureText } from "../kit/failure";
import { PAUSE, RECORD } from "../protocol/commands";
import { lastTick } from "../protocol/live-store";
import type { TelemetryCollector } from "./telemetry-collector";
import { type DriveFacts, telemetrySample } from "./telemetry-sample";
import { recordingStatusText } from "./status-line";

export const TICK_MS = 1000;
// The interface stops recording on its own some seconds after the last RECORD.
export const KEEP_ALIVE_TICKS = 5;
const STOP_POLL_MS = 10;
const RPM_PID = 12;
const SPEED_PID = 13;
// A recording started this soon after the link was lost mid-recording goes on with that drive.
export const RESUME_WINDOW_MS = 10 * 60 * 1000;

export interface RecorderDeps {
  clock: Clock;
  backend: Pick<Backend, "startTelemetryLog" | "appendTelemetryLog" | "stopTelemetryLog" | "showRecording">;
  // Sends one interface command; rejects with the backend's text.
  send(command: string): Promise<void>;
  showNotice(text: string, error?: boolean): void;
  renderApp(): void;
  collector: TelemetryCollector;
  // Arms the active vehicle profile; resolves at once when none is active.
  armActive(): Promise<void>;
  // The active vehicle profile's name, or null with none.
  vehicleName(): string | null;
  activeEcu(): number;
  // The time the live data runs on: the clock's, or a replayed recording's.
  dataNow(): number;
}

// A press of Record until the recording runs. A stop meanwhile sets `cancelled`, then waits for
// `settled`.
const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

interface RecordStart {
  cancelled: boolean;
  settled: Promise<void>;
}

export class Recorder {
  private isRecording = false;
  private isBusy = false;
  private inFlight = false;
  private path = "";
  private lastSnapshotAt = 0;
  private samples = 0;
  private ticks = 0;
  private timer: TimerId | null = null;
  // When the next tick is due: every tick aims at the recording's own seconds.
  private nextTickAt = 0;
  private starting: RecordStart | null = null;
  private startedAt = 0;
  private drive: DriveFacts = { adapter: null, vehicle_name: null, continues: null };
  // The file a link loss cut short, and when: the next recording goes on from it.
  private cutShort: { name: string; at: number } | null = null;

  constructor(private readonly deps: RecorderDeps) {}

  recording(): boolean {
    return this.isRecording;
  }

  busy(): boolean {
    return this.isBusy;
  }

  hasDeviceIdentity(): boolean {
    return this.deps.collector.hasDeviceIdentity();
  }

  // The record button: starts a recording, or stops the running one.
  async toggleRecording(): Promise<void> {
    if (this.isBusy) return;
    this.isBusy = true;
    this.deps.renderApp();
    try {
      if (this.isRecording) {
        // The driver's own stop ends the drive.
        this.cutShort = null;
        await this.stopRecording();
      } else await this.begin();
    } catch (failure) {
      this.deps.showNotice(failureText(failure), true);
    } finally {
      this.isBusy = false;
      this.deps.renderApp();
    }
  }

  private begin(): Promise<void> {
    const start: RecordStart = { cancelled: false, settled: Promise.resolve() };
    const started = this.open(start);
    start.settled = started.then(
      () => undefined,
      () => undefined,
    );
    this.starting = start;
    return started.finally(() => {
      if (this.starting === start) this.starting = null;
    });
  }

  // Opens the file, arms the profile and sends RECORD; a stop that comes meanwhile cancels the
  // start at the next step, so nothing records after the stop and the file is closed again.
  private async open(start: RecordStart): Promise<void> {
    const { backend, clock } = this.deps;
    const cut = this.cutShort;
    this.cutShort = null;
    this.path = await backend.startTelemetryLog();
    this.lastSnapshotAt = clock.now();
    this.startedAt = this.lastSnapshotAt;
    this.drive = {
      adapter: this.deps.collector.identity?.device ?? null,
      vehicle_name: this.deps.vehicleName(),
      continues: cut && clock.now() - cut.at <= RESUME_WINDOW_MS ? cut.name : null,
    };
    this.samples = 0;
    this.ticks = 0;
    let recordSent = false;
    try {
      if (!start.cancelled) await this.deps.armActive();
      if (!start.cancelled) {
        await this.deps.send(RECORD);
        recordSent = true;
      }
    } catch (failure) {
      // The file stays empty; the failure that ended the start is the one worth showing,
      // unless a stop had already ended it.
      await backend.stopTelemetryLog().catch(() => undefined);
      if (start.cancelled) return;
      throw failure;
    }
    if (start.cancelled) {
      // RECORD went out before the stop came: the interface must not go on recording, and
      // whoever stopped sends its own command only after this.
      if (recordSent) await this.deps.send(PAUSE).catch(() => undefined);
      await backend.stopTelemetryLog();
      return;
    }
    this.isRecording = true;
    // The loop runs only while a recording does: an idle window has nothing to wake for.
    this.nextTickAt = clock.now();
    this.scheduleTick();
  }

  async stopRecording(): Promise<void> {
    const start = this.starting;
    if (start) {
      start.cancelled = true;
      await start.settled;
      return;
    }
    if (!this.isRecording) return;
    this.isRecording = false;
    if (this.timer !== null) this.deps.clock.clearTimeout(this.timer);
    this.timer = null;
    try {
      await this.deps.send(PAUSE);
    } catch {
      // The link may already be gone; the file must be closed all the same.
    }
    await this.tickSettled();
    try {
      await this.deps.backend.stopTelemetryLog();
    } finally {
      this.deps.renderApp();
    }
  }

  // The link is down: nothing collected belongs to the next link, and the file is closed.
  linkLost(): void {
    if (this.isRecording && this.path) this.cutShort = { name: fileName(this.path), at: this.deps.clock.now() };
    this.deps.collector.reset();
    void this.stopRecording().catch((failure) => this.deps.showNotice(failureText(failure), true));
  }

  // What the connection bar shows while recording: the time since it began and the samples
  // written; empty otherwise.
  progressText(): string {
    if (!this.isRecording) return "";
    const seconds = Math.max(0, Math.floor((this.deps.clock.now() - this.startedAt) / 1000));
    const clock = `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
    return `REC ${clock} · ${this.samples} ${this.samples === 1 ? "sample" : "samples"}`;
  }

  // The file of the last recording, once it is saved; null while one runs or before the first.
  savedFile(): string | null {
    return this.isRecording || !this.path ? null : this.path;
  }

  // The interface's scan window ended. An interface may pause there; while recording, the
  // keep-alive goes at once instead of at the next fifth tick, so no second goes unrecorded.
  scanEnded(): void {
    if (!this.isRecording) return;
    void this.deps.send(RECORD).catch((failure) => {
      this.deps.showNotice(failureText(failure), true);
      void this.stopRecording().catch((stopFailure) => this.deps.showNotice(failureText(stopFailure), true));
    });
  }

  // The file being written (from the moment it is opened until it is closed), by its name.
  writingFile(): string | null {
    return (this.isRecording || this.starting) && this.path ? fileName(this.path) : null;
  }

  // The file `name` went to the trash: no text names it any more, nor does a later part go on
  // from it.
  forgetFile(name: string): void {
    if (this.writingFile() === null && this.path && fileName(this.path) === name) this.path = "";
    if (this.cutShort?.name === name) this.cutShort = null;
  }

  showSaved(): Promise<void> {
    return this.deps.backend.showRecording(fileName(this.path));
  }

  statusText(): string {
    const { collector } = this.deps;
    // The collector stamps what it takes in with the live data's time. The rates are those of
    // the second up to the ages' last tick, so the line changes with them, once a second.
    const now = lastTick(this.deps.dataNow());
    const ecu = this.deps.activeEcu();
    return recordingStatusText({
      recording: this.isRecording,
      path: this.path,
      samples: this.samples,
      priorityHz: collector.identity?.priority_hz,
      rpmRate: collector.rate(ecu, RPM_PID, now),
      speedRate: collector.rate(ecu, SPEED_PID, now),
    });
  }

  // A hidden page's timers fire on whole seconds of the browser's own: a one-second interval
  // there comes every two seconds, as each repeat counts from a fire a little past the second.
  // Each tick is aimed at the next second from the start instead, which such a whole second
  // follows at once; a tick late by a period or more (a wall clock step) starts the count anew.
  private scheduleTick(): void {
    const { clock } = this.deps;
    const now = clock.now();
    this.nextTickAt += TICK_MS;
    if (this.nextTickAt <= now || this.nextTickAt > now + TICK_MS) this.nextTickAt = now + TICK_MS;
    this.timer = clock.setTimeout(() => {
      this.scheduleTick();
      void this.tick();
    }, this.nextTickAt - now);
  }

  private async tick(): Promise<void> {
    if (!this.isRecording || this.inFlight) return;
    this.inFlight = true;
    try {
      const t = this.deps.clock.now();
      // The interval advances even without a snapshot, so updates that came while the
      // interface was paused never show up in a later sample.
      const snapshot = this.deps.collector.snapshot(t, this.lastSnapshotAt);
      this.lastSnapshotAt = t;
      if (snapshot) {
        await this.deps.backend.appendTelemetryLog(telemetrySample(snapshot, t, this.drive));
        this.samples += 1;
      }
      this.ticks += 1;
      // The elapsed time in the connection bar moves on.
      this.deps.renderApp();
      // A stop that began while this tick was appending has sent PAUSE already.
      if (this.isRecording && this.ticks % KEEP_ALIVE_TICKS === 0) await this.deps.send(RECORD);
    } catch (failure) {
      this.deps.showNotice(failureText(failure), true);
      this.inFlight = false;
      void this.stopRecording().catch((stopFailure) => this.deps.showNotice(failureText(stopFailure), true));
    } finally {
      this.inFlight = false;
    }
  }

  // Resolves once no tick is in flight, looking every 10 ms.
  private tickSettled(): Promise<void> {
    return new Promise((settled) => {
      const look = (): void => {
        if (!this.inFlight) settled();
        else this.deps.clock.setTimeout(look, STOP_POLL_MS);
      };
      look();
    });
  }
}
