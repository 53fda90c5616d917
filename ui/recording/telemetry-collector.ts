// What a recording needs from the device messages: the interface's identity, its latest status,
// the latest value of every reading, the supported pages and a sliding window of updates. Pure:
// the caller passes the time in.
import type { PacketConsumer } from "../protocol/live-store";
import type { DeviceMessage, HelloMessage, StatusMessage, ValueMessage } from "../protocol/messages";
import { readingLabel } from "../kit/reading-catalogue";
import { CUSTOM_PID } from "../protocol/custom-readings";
import { isPriorityKey, readingKey } from "../protocol/readings";
import { RingBuffer } from "../protocol/ring-buffer";
import {
  type RawUpdate,
  type SupportedPage,
  type TelemetryChannel,
  type TelemetrySnapshot,
  type TelemetryUpdate,
  type UpdateBase,
  type ValueUpdate,
  TELEMETRY_SCHEMA_VERSION,
} from "./telemetry-sample";

// The window keeps 30 s of updates but never more than 4096 entries: at the link's full rate
// that is about 20 s of replies, and it bounds what one snapshot can scan.
export const UPDATE_WINDOW_MS = 30_000;
export const UPDATE_WINDOW_ENTRIES = 4096;
export const SNAPSHOT_INTERVAL_MS = 1000;
// Engine and vehicle speed are polled at 10 Hz, so older values no longer describe the second.
const FAST_FRESH_MS = 1500;
const SLOW_FRESH_MS = 45_000;

interface Metric {
  message: ValueMessage;
  received: number;
}

export class TelemetryCollector implements PacketConsumer {
  identity: HelloMessage | null = null;
  status: StatusMessage | null = null;
  // Keyed by ECU, PID and reading key; maps keep first-insertion order.
  readonly metrics = new Map<string, Metric>();
  readonly supported = new Map<number, SupportedPage>();
  // Overflow of the ring is the `dropped` count: the window drops its oldest entry when full.
  private readonly updates = new RingBuffer<TelemetryUpdate>(UPDATE_WINDOW_ENTRIES);
  sequence = 0;
  connected = false;
  // The time of the last snapshot and the last sequence it could see. The interval that starts
  // there takes exactly the updates numbered after it, whatever their times say: an update in
  // the snapshot's own millisecond, or one stamped before it by a clock that stepped back, is
  // neither lost nor taken twice.
  private boundary: { at: number; sequence: number } | null = null;

  get dropped(): number {
    return this.updates.dropped;
  }

  // Recording is possible once the interface has named itself.
  hasDeviceIdentity(): boolean {
    return this.identity?.device_uuid !== undefined && this.identity.device_uuid !== "";
  }

  // The link ended or another interface named itself: nothing collected belongs to what comes next.
  reset(): void {
    this.identity = null;
    this.connected = false;
    this.clear();
    this.sequence = 0;
    // Whatever comes after a reset came after the last snapshot.
    if (this.boundary) this.boundary.sequence = 0;
  }

  // The live data was cleared (a new discovery, a chosen vehicle): the readings go, but the
  // interface's identity belongs to the link, which is still the same, and it says hello only
  // when a link starts. Numbering goes on, so a recording across the clear keeps its order.
  clear(): void {
    this.status = null;
    this.metrics.clear();
    this.supported.clear();
    this.updates.clear();
  }

  packet(message: DeviceMessage, now: number): void {
    this.accept(message, now);
  }

  // Readings the store let go (past its bound) leave the snapshot too.
  forget(readingKeys: readonly string[]): void {
    // The snapshot keys its readings as the store does.
    for (const key of readingKeys) this.metrics.delete(key);
  }

  accept(message: DeviceMessage, now: number): void {
    switch (message.type) {
      case "hello":
        // A different unit (or the first one that names itself) starts from nothing.
        if (message.device_uuid !== this.identity?.device_uuid) this.reset();
        this.identity = message;
        this.connected = true;
        return;
      case "session":
        if (message.state === "started") {
          this.metrics.clear();
          this.supported.clear();
          this.updates.clear();
        }
        return;
      case "status":
        this.status = message;
        return;
      case "supported":
        this.supported.set(message.ecu * 8 + message.page / 32, {
          ecu: message.ecu,
          page: message.page,
          mask: message.mask,
        });
        return;
      case "value":
        this.metrics.set(readingKey(message.ecu, message.pid, message.key), { message, received: now });
        // A derived reading is recomputed from its inputs on replay: its channel is enough.
        if (message.derived) return;
        this.addUpdate(now, message, {
          key: message.key,
          value: message.value,
          unit: message.unit,
          ...(message.pid === CUSTOM_PID ? { custom: true as const } : {}),
        });
        return;
      case "obd":
        this.addUpdate(now, message, { data: message.data });
        return;
      default:
        return;
    }
  }

  // Entries older than the window leave first, so a full ring only ever overwrites (and counts)
  // entries that were still inside the 30 s.
  // Each update is numbered and stamped with the time it came, beside the device's own time.
  private addUpdate(
    now: number,
    from: { readonly ts_ms: number; readonly ecu: number; readonly pid: number },
    fields: Omit<RawUpdate, keyof UpdateBase> | Omit<ValueUpdate, keyof UpdateBase>,
  ): void {
    const base: UpdateBase = {
      sequence: ++this.sequence,
      timestamp_ms: now,
      device_ts_ms: from.ts_ms,
      ecu: from.ecu,
      pid: from.pid,
    };
    const update: TelemetryUpdate = { ...base, ...fields };
    for (let oldest = this.updates.peekOldest(); oldest; oldest = this.updates.peekOldest()) {
      if (now - oldest.timestamp_ms <= UPDATE_WINDOW_MS) break;
      this.updates.shift();
    }
    this.updates.push(update);
  }

  snapshot(now: number, since: number = now - SNAPSHOT_INTERVAL_MS): TelemetrySnapshot | null {
    const boundary = this.boundary;
    this.boundary = { at: now, sequence: this.sequence };
    const identity = this.identity;
    if (!this.connected || !identity?.device_uuid || this.status?.paused === true) return null;
    const channels = this.freshChannels(now);
    // An interval that does not start at the last snapshot (a recording's first) goes by time.
    const inInterval =
      boundary?.at === since
        ? (u: TelemetryUpdate): boolean => u.sequence > boundary.sequence
        : (u: TelemetryUpdate): boolean => since < u.timestamp_ms && u.timestamp_ms <= now;
    const updates = this.updates.toArray().filter(inInterval);
    if (channels.length === 0 && updates.length === 0) return null;
    const snapshot: TelemetrySnapshot = {
      schema_version: TELEMETRY_SCHEMA_VERSION,
      device_uuid: identity.device_uuid,
      firmware: identity.firmware,
      channels,
      updates,
      supported: [...this.supported.values()].map((page) => ({ ...page })),
      dropped_updates: this.dropped,
    };
    if (identity.poll_interval_ms !== undefined) snapshot.poll_interval_ms = identity.poll_interval_ms;
    if (identity.priority_hz !== undefined) snapshot.priority_hz = identity.priority_hz;
    if (this.status) snapshot.status = { ...this.status };
    return snapshot;
  }

  private freshChannels(now: number): TelemetryChannel[] {
    const channels: TelemetryChannel[] = [];
    for (const { message, received } of this.metrics.values()) {
      const limit = isPriorityKey(message.key) ? FAST_FRESH_MS : SLOW_FRESH_MS;
      if (received > now || now - received > limit) continue;
      const common = {
        ecu: message.ecu,
        key: message.key,
        name: message.derived ? readingLabel(message.key, message.name) : message.name,
        unit: message.unit,
        value: message.value,
        timestamp_ms: received,
        device_ts_ms: message.ts_ms,
      };
      // A derived reading answers no PID; a custom one carries its definition.
      const custom = message.pid === CUSTOM_PID ? message.custom : undefined;
      if (message.derived) channels.push({ ...common, derived: true });
      else channels.push(custom ? { ...common, pid: message.pid, custom } : { ...common, pid: message.pid });
    }
    return channels;
  }

  // Raw replies per second for one ECU and PID, over the second that ends at `now`.
  rate(ecu: number, pid: number, now: number): number {
    let count = 0;
    // Read in place: the window holds up to 4096 updates and the status line asks every frame.
    for (let i = 0; i < this.updates.size; i += 1) {
      const u = this.updates.at(i)!;
      if (
        "data" in u &&
        u.ecu === ecu &&
        u.pid === pid &&
        now - SNAPSHOT_INTERVAL_MS < u.timestamp_ms &&
        u.timestamp_ms <= now
      ) {
        count += 1;
      }
    }
    return count;
  }
}
