// Guided learning for the active vehicle profile: its evidence rows, the stage, the status message
// and when progress is saved. Pure state on an injected clock and store; the panel view draws it.
import type { Clock } from "../../kit/clock";
import { failureText } from "../../kit/failure";
import type { KeyValueStore } from "../../kit/local-store";
import type { DeviceMessage } from "../../protocol/messages";
import type { VehicleProfile } from "../profile";
import { canVerify, learnFrom, RowTable, rowsFromProfile, type LearningRow } from "./learning-row";
import { isStage, loadProgress, type Progress, saveProgress } from "./stored-progress";

// Scan evidence arrives many times a second; it is written at most this often.
export const SAVE_INTERVAL_MS = 2000;
// The interface acknowledges START at once; past this, the wait ends with a text (the limit
// every wait on the interface has).
export const ACK_LIMIT_MS = 7000;

export const MESSAGES = {
  saveFailed: "Progress could not be saved locally. Keep this window open and retry later.",
  loadFailed: "Saved learning data could not be loaded. It has been preserved; new progress will not overwrite it.",
  collecting: "Collecting another 60-second window. Learning continues across scans.",
  windowDone: "The 60-second window ended. Learning continues across scans: collect more readings when ready.",
  widgets: "Enabled dashboard widgets with documented decoded readings.",
  noAck:
    "The interface did not acknowledge START within 7 seconds. Check that it is powered and its firmware is running, then try again.",
} as const;

export interface LearningDeps {
  readonly clock: Clock;
  readonly store: KeyValueStore;
  // The vehicle setup view's active profile.
  profile(): VehicleProfile | null;
  linkUp(): boolean;
  // A discovery of the setup wizard is running.
  running(): boolean;
  // A telemetry recording runs: a scan's START would empty its unwritten updates and unarm the
  // firmware.
  recording(): boolean;
  // One interface command; rejects with the backend's error text.
  send(command: string): Promise<void>;
  // Switches on the dashboard widgets for these reading keys; unknown keys are ignored there.
  enable(keys: readonly string[]): void;
}

export class LearningModel {
  // Empty when no profile is active.
  profileId = "";
  table = new RowTable();
  stage = 0;
  message = "";
  private dirty = false;
  private lastSave = 0;
  // False while this profile's stored value could not be read: it must not be written over.
  private storageUsable = true;
  filter = "";
  // True while a scan started from the panel may feed the rows.
  collecting = false;
  // When its START went out, until the interface acknowledged it.
  private startSentAt: number | null = null;
  // Progress of profiles left while their write failed, by profile id; written on every render
  // until the store takes it. At most one entry per saved profile.
  private readonly unsaved = new Map<string, Progress>();

  constructor(private readonly deps: LearningDeps) {}

  get rows(): readonly LearningRow[] {
    return this.table.rows;
  }

  get hasProfile(): boolean {
    return this.profileId !== "";
  }

  // The panel's scan may start: a vehicle is chosen, the link is up, the wizard is idle and
  // nothing records.
  canCollect(): boolean {
    return this.hasProfile && this.deps.linkUp() && !this.deps.running() && !this.deps.recording();
  }

  // Evidence that a write still has to take.
  waiting(): boolean {
    return this.dirty && this.storageUsable && this.hasProfile;
  }

  save(): void {
    if (!this.dirty || !this.storageUsable || !this.hasProfile) return;
    const failure = saveProgress(this.deps.store, this.profileId, { stage: this.stage, rows: this.table.rows });
    if (failure === null) {
      this.dirty = false;
      this.lastSave = this.deps.clock.now();
    } else {
      this.message = MESSAGES.saveFailed;
    }
  }

  // Every write still owed: progress of profiles left earlier, then the current one's.
  flush(): void {
    this.retryUnsaved();
    this.save();
  }

  private retryUnsaved(): void {
    for (const [id, progress] of this.unsaved) {
      if (saveProgress(this.deps.store, id, progress) === null) this.unsaved.delete(id);
    }
  }

  // Switches to the active profile when it changed: the old one's pending progress is written
  // under its own key first, then the new one's is loaded. Progress whose write failed is kept
  // for a retry, and the failure stays on the status line.
  follow(): void {
    const profile = this.deps.profile();
    const id = profile?.id ?? "";
    if (id === this.profileId) return;
    this.save();
    const unsavedLeft = this.dirty && this.storageUsable && this.hasProfile;
    if (unsavedLeft) this.unsaved.set(this.profileId, { stage: this.stage, rows: [...this.table.rows] });
    this.collecting = false;
    this.profileId = id;
    this.table = new RowTable(profile ? rowsFromProfile(profile) : []);
    this.stage = 0;
    this.storageUsable = true;
    this.message = "";
    this.dirty = false;
    if (profile) this.load(id);
    if (unsavedLeft) this.message = MESSAGES.saveFailed;
  }

  private load(id: string): void {
    const pending = this.unsaved.get(id);
    if (pending) {
      // Newer than what the store holds: it becomes this profile's unsaved progress again.
      this.unsaved.delete(id);
      this.table = new RowTable(pending.rows);
      this.stage = pending.stage;
      this.dirty = true;
      return;
    }
    const stored = loadProgress(this.deps.store, id);
    if (stored.kind === "progress") {
      this.table = new RowTable(stored.progress.rows);
      this.stage = stored.progress.stage;
    } else if (stored.kind === "unusable") {
      this.storageUsable = false;
      this.message = MESSAGES.loadFailed;
    }
  }

  // True when the message changed what the panel shows or has to write.
  packet(message: DeviceMessage): boolean {
    const before = this.profileId;
    this.follow();
    const switched = this.profileId !== before;
    if (!this.collecting || !this.canCollect()) return switched;
    if (message.type === "session" && message.state === "started") this.startSentAt = null;
    if (message.type === "session" && message.state === "expired") {
      this.collecting = false;
      this.message = MESSAGES.windowDone;
    } else if (learnFrom(this.table, message)) this.dirty = true;
    return true;
  }

  // Starts another 60-second scan whose messages feed the rows. Settles once the send has.
  async collect(): Promise<void> {
    this.follow();
    if (!this.canCollect()) return;
    const id = this.profileId;
    this.collecting = true;
    this.startSentAt = null;
    this.message = MESSAGES.collecting;
    try {
      await this.deps.send("START");
      if (this.profileId === id && this.collecting) this.startSentAt = this.deps.clock.now();
    } catch (failure) {
      if (this.profileId !== id) return;
      this.collecting = false;
      this.message = failureText(failure);
    }
  }

  chooseStage(stage: number): void {
    this.follow();
    if (!this.hasProfile || !isStage(stage)) return;
    this.stage = stage;
    this.dirty = true;
    this.save();
  }

  // Verifies a row, or takes back the verification of a verified one.
  verify(ecu: number, pid: number): void {
    this.follow();
    const row = this.table.find(ecu, pid);
    if (!row) return;
    if (row.verifiedAt !== undefined) delete row.verifiedAt;
    else if (canVerify(row)) row.verifiedAt = this.deps.clock.now();
    else return;
    this.dirty = true;
    this.save();
  }

  setFilter(text: string): void {
    this.filter = text.toLowerCase();
  }

  // Profile metric keys first, then those of decoded rows; each once.
  enableWidgets(): void {
    this.follow();
    const profile = this.deps.profile();
    if (!profile) return;
    const keys = new Set<string>();
    for (const ecu of profile.ecus) for (const metric of ecu.metrics) keys.add(metric.key);
    for (const row of this.table.rows) if (row.decoded && typeof row.key === "string") keys.add(row.key);
    this.deps.enable([...keys]);
    this.message = MESSAGES.widgets;
  }

  // The periodic part of the panel's render: follow the profile, end collecting when the link
  // dropped or the wizard took over, and write evidence at most every 2 s.
  tick(): void {
    this.follow();
    const sentAt = this.startSentAt;
    if (this.collecting && sentAt !== null && this.deps.clock.now() - sentAt > ACK_LIMIT_MS) {
      this.collecting = false;
      this.startSentAt = null;
      this.message = MESSAGES.noAck;
    }
    if (this.collecting && (!this.deps.linkUp() || this.deps.running())) {
      this.collecting = false;
      // What it said of the window no longer holds.
      if (this.message === MESSAGES.collecting) this.message = "";
    }
    this.retryUnsaved();
    if (this.dirty && this.deps.clock.now() - this.lastSave > SAVE_INTERVAL_MS) this.save();
  }

  statusText(): string {
    if (this.message !== "") return this.message;
    if (!this.hasProfile) return "Save or select a vehicle profile to begin.";
    const verified = this.table.rows.filter((row) => row.verifiedAt !== undefined).length;
    return `${verified} of ${this.table.rows.length} observed or advertised ECU/PIDs verified · progress saved per vehicle`;
  }
}
