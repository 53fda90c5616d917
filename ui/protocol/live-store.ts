// The live data: what the interface reported since the last clear, and the dispatch of every
// received line to the consumers that want it. It holds data only: what the screen makes of a
// message (a notice, a redraw) is up to whoever subscribed.
import { ConsoleRing } from "./console-ring";
import { type CustomReading, customValues } from "./custom-readings";
import { DerivedReadings, isTripKey } from "./derived-readings";
import {
  type CustomReplyMessage,
  type DeviceMessage,
  ECU_ID_MIN,
  type HelloMessage,
  type RawPayload,
  type StatusMessage,
  type ValueMessage,
} from "./messages";
import { expandSupportedMask, parseDeviceMessage } from "./parse";
import { longestUnseen, MAX_READINGS, READINGS_DROPPED_AT_ONCE } from "./reading-bound";
import { DEFAULT_FUEL, DERIVED_PID, type Fuel, isDerivedKey, isPriorityKey, readingKey } from "./readings";

export const DEFAULT_DEVICE_LABEL = "USB OBD-II interface";
export const STATUS_FRESH_MS = 4000;

// Ages are read against one tick a second, on the clock's whole seconds: every age shown turns
// over in the same frame instead of each on its own fraction of a second.
export const AGE_TICK_MS = 1000;
const tickAtOrAfter = (t: number): number => Math.ceil(t / AGE_TICK_MS) * AGE_TICK_MS;
// The last tick at or before `t`.
export const lastTick = (t: number): number => Math.floor(t / AGE_TICK_MS) * AGE_TICK_MS;

const PRIORITY_STALE_S = 5;

// What the store needs from the link; handed in so this module knows no view.
export interface LiveStoreHooks {
  // Data is coming in: the link is up, or a recording stands in for it.
  showingData(): boolean;
  now?(): number;
  // The store passed its bound of distinct readings and let the longest unseen go: told once
  // until the live data is cleared.
  readingsDropped?(): void;
  // The fuel of the vehicle being read, for the figures computed from air flow.
  fuel?(): Fuel;
  // The driver's own readings of that vehicle, computed from their requests' replies.
  customReadings?(): readonly CustomReading[];
}

// Sees every validated message before the store takes it in, in registration order.
export interface PacketConsumer {
  packet(message: DeviceMessage, now: number): void;
  // The live data was cleared (clearLive).
  clear?(): void;
  // These readings (store keys) left the store: whatever is kept for them can go.
  forget?(readingKeys: readonly string[]): void;
}

// Told after the store changed: the message it took in, or null when only the console grew or
// everything was cleared.
export type StoreListener = (message: DeviceMessage | null) => void;

// One number per (ECU, PID): cheap to hash, and no string is built per line.
export const payloadKey = (ecu: number, pid: number): number => ecu * 256 + pid;
// The same for reading keys, with room for DERIVED_PID beside the 256 real PIDs.
const readingSlot = (ecu: number, pid: number): number => ecu * 512 + pid;

export class LiveStore {
  // Maps iterate in first-insertion order since the last clear; replacing a value keeps its place.
  readonly readings = new Map<string, ValueMessage>();
  readonly rawPayloads = new Map<number, RawPayload>();
  readonly supportedPids = new Map<number, Set<number>>();
  readonly consoleLines = new ConsoleRing();
  lastStatus: StatusMessage | null = null;
  lastStatusAt = 0;
  deviceLabel = DEFAULT_DEVICE_LABEL;
  // The hello's label when the link is not the interface itself but an adapter ("elm327"). It
  // belongs to the link, which says hello once: clearing the live data keeps it, a new link
  // forgets it (forgetLink).
  adapterLabel: string | null = null;
  // The vehicle bus the adapter found ("ISO 9141-2"), kept and forgotten with its label.
  adapterProtocol: string | null = null;

  // The readings again, by their reading key and then in the order `readings` holds them: a
  // lookup by key looks at that key's few ECUs, however many readings there are.
  private readonly byKey = new Map<string, Map<string, ValueMessage>>();
  // Reading-map keys built once per (ECU, PID, key) instead of once per line.
  private readonly readingKeys = new Map<number, Map<string, string>>();
  private readonly consumers: PacketConsumer[] = [];
  private readonly listeners: StoreListener[] = [];
  private readonly clock: () => number;
  private readonly derived: DerivedReadings;
  private horizon = Number.POSITIVE_INFINITY;
  private droppedSinceClear = false;

  constructor(private readonly hooks: LiveStoreHooks) {
    this.clock = hooks.now ? () => hooks.now!() : () => Date.now();
    this.derived = new DerivedReadings(() => ({ fuel: hooks.fuel?.() ?? DEFAULT_FUEL }));
  }

  now(): number {
    return this.clock();
  }

  addConsumer(consumer: PacketConsumer): void {
    this.consumers.push(consumer);
  }

  subscribe(listener: StoreListener): void {
    this.listeners.push(listener);
  }

  // A line from the device, taken in and told to the subscribers.
  handleDeviceLine(line: string): void {
    this.announce(this.takeDeviceLine(line));
  }

  // The same in two steps, for a caller that acts on what the line said before the subscribers
  // hear of it: the line taken in, and its message (null when it is none) ...
  takeDeviceLine(line: string): DeviceMessage | null {
    const now = this.clock();
    const message = parseDeviceMessage(line, now);
    this.consoleLines.push(line, now, message === null);
    if (message) {
      for (const consumer of this.consumers) consumer.packet(message, now);
      this.apply(message, now);
      if (message.type === "value") this.derive(message, now);
      if (message.type === "custom_reply") this.takeCustom(message, now);
    }
    return message;
  }

  // ... and told to the subscribers.
  announce(message: DeviceMessage | null): void {
    this.changed(message);
  }

  // The derived readings a new value changes reach the consumers as readings of their own.
  private derive(message: ValueMessage, now: number): void {
    const change = this.derived.take(message);
    if (!change) return;
    for (const reading of change.set) {
      for (const consumer of this.consumers) consumer.packet(reading, now);
      this.setReading(this.readingKey(change.ecu, DERIVED_PID, reading.key), reading);
    }
    for (const key of change.removed) this.deleteReading(this.readingKey(change.ecu, DERIVED_PID, key));
  }

  // A custom reply's readings reach the consumers as the device's own would.
  private takeCustom(message: CustomReplyMessage, now: number): void {
    for (const reading of customValues(this.hooks.customReadings?.() ?? [], message, now)) {
      for (const consumer of this.consumers) consumer.packet(reading, now);
      this.apply(reading, now);
      this.derive(reading, now);
    }
  }

  // The trip figures start again from nothing.
  resetTrip(): void {
    this.derived.resetTrip();
    for (const [id, reading] of this.readings) {
      if (reading.derived && isTripKey(reading.key)) this.deleteReading(id);
    }
    this.changed(null);
  }

  private changed(message: DeviceMessage | null): void {
    for (const listener of this.listeners) listener(message);
  }

  private apply(message: DeviceMessage, now: number): void {
    switch (message.type) {
      case "value":
        this.setReading(this.readingKey(message.ecu, message.pid, message.key), message);
        if (this.readings.size > MAX_READINGS) this.dropLongestUnseen();
        return;
      case "obd": {
        const payload = message as RawPayload;
        payload.received = now;
        this.rawPayloads.set(payloadKey(message.ecu, message.pid), payload);
        return;
      }
      case "status":
        this.lastStatus = message;
        this.lastStatusAt = now;
        return;
      case "supported":
        this.addSupported(message.ecu, expandSupportedMask(message.page, message.mask));
        return;
      case "hello":
        this.deviceLabel = helloLabel(message);
        this.adapterLabel = message.link === undefined ? null : this.deviceLabel;
        this.adapterProtocol = message.link === undefined ? null : (message.protocol ?? null);
        return;
      case "session":
        if (message.state === "started") {
          this.derived.clear(true);
          this.clearReadings();
          this.readingKeys.clear();
          this.rawPayloads.clear();
          this.supportedPids.clear();
          this.droppedSinceClear = false;
        }
        return;
      case "error":
      case "negative":
      case "adapter_reply":
      case "custom_reply":
      case "monitors":
      case "codes":
      case "freeze":
      case "vehicle_info":
      case "monitor_tests":
      case "cleared":
      case "diag_end":
        return;
    }
  }

  // Every change of `readings` goes through these three, so `byKey` holds what it holds.
  private setReading(id: string, reading: ValueMessage): void {
    this.readings.set(id, reading);
    let same = this.byKey.get(reading.key);
    if (!same) {
      same = new Map();
      this.byKey.set(reading.key, same);
    }
    same.set(id, reading);
  }

  private deleteReading(id: string): void {
    const reading = this.readings.get(id);
    if (!reading) return;
    this.readings.delete(id);
    const same = this.byKey.get(reading.key);
    same?.delete(id);
    if (same?.size === 0) this.byKey.delete(reading.key);
  }

  private clearReadings(): void {
    this.readings.clear();
    this.byKey.clear();
  }

  readingKey(ecu: number, pid: number, key: string): string {
    const slot = readingSlot(ecu, pid);
    let names = this.readingKeys.get(slot);
    if (!names) {
      names = new Map();
      this.readingKeys.set(slot, names);
    }
    let name = names.get(key);
    if (name === undefined) {
      name = readingKey(ecu, pid, key);
      names.set(key, name);
    }
    return name;
  }

  private dropLongestUnseen(): void {
    const gone = longestUnseen(this.readings, READINGS_DROPPED_AT_ONCE);
    for (const key of gone) {
      const reading = this.readings.get(key)!;
      this.deleteReading(key);
      this.readingKeys.get(readingSlot(reading.ecu, reading.pid))?.delete(reading.key);
    }
    for (const consumer of this.consumers) consumer.forget?.(gone);
    if (!this.droppedSinceClear) {
      this.droppedSinceClear = true;
      this.hooks.readingsDropped?.();
    }
  }

  private addSupported(ecu: number, pids: number[]): void {
    let set = this.supportedPids.get(ecu);
    if (!set) {
      set = new Set();
      this.supportedPids.set(ecu, set);
    }
    for (const pid of pids) set.add(pid);
  }

  forgetLink(): void {
    this.adapterLabel = null;
    this.adapterProtocol = null;
  }

  // Everything goes, the trip too unless `keepTrip` (a link that opens again goes on with it).
  clearLive({ keepTrip = false }: { keepTrip?: boolean } = {}): void {
    for (const consumer of this.consumers) consumer.clear?.();
    this.derived.clear(keepTrip);
    this.consoleLines.clear();
    this.clearReadings();
    this.readingKeys.clear();
    this.rawPayloads.clear();
    this.supportedPids.clear();
    this.lastStatus = null;
    this.lastStatusAt = 0;
    this.deviceLabel = DEFAULT_DEVICE_LABEL;
    this.droppedSinceClear = false;
    this.changed(null);
  }

  activeEcu(): number {
    const ecu = this.lastStatus?.ecu;
    return ecu !== undefined && ecu >= 0 ? ecu : ECU_ID_MIN;
  }

  // The reading of the active ECU, else the one from the lowest ECU (first in map order on ties).
  findReading(key: string): ValueMessage | null {
    const active = this.activeEcu();
    let fallback: ValueMessage | null = null;
    // A derived key names only the computed reading, whatever a device calls its own values.
    const derivedOnly = isDerivedKey(key);
    for (const reading of this.byKey.get(key)?.values() ?? []) {
      if (reading.key !== key || (derivedOnly && !reading.derived)) continue;
      if (reading.ecu === active) return reading;
      if (!fallback || reading.ecu < fallback.ecu) fallback = reading;
    }
    return fallback;
  }

  // A status arrived less than 4 s ago (the "live" half of the render rules).
  statusFresh(): boolean {
    const fresh = this.lastStatus !== null && this.clock() - this.lastStatusAt < STATUS_FRESH_MS;
    if (fresh) this.changesAt(this.lastStatusAt + STATUS_FRESH_MS);
    return fresh;
  }

  isStale(reading: ValueMessage): boolean {
    if (!this.hooks.showingData()) return true;
    const now = this.clock();
    if (now - this.lastStatusAt > STATUS_FRESH_MS) return true;
    if (reading.derived) return this.derived.sourcesOf(reading).some((input) => this.isStale(input));
    // Whole seconds of age against the limit: stale from the tick whose age is above it.
    const staleFrom = tickAtOrAfter(reading.received + (Math.floor(this.staleLimit(reading)) + 1) * 1000);
    if (now >= staleFrom) return true;
    this.changesAt(Math.min(staleFrom, this.lastStatusAt + STATUS_FRESH_MS + 1));
    return false;
  }

  private staleLimit(reading: ValueMessage): number {
    if (isPriorityKey(reading.key)) return PRIORITY_STALE_S;
    const supported = this.supportedPids.get(reading.ecu);
    const n = supported ? supported.size : 30;
    return Math.max(15, 0.6 * n + 8);
  }

  // Whole seconds from `t` to the last tick.
  ageSeconds(t: number): number {
    const age = Math.max(0, Math.floor((lastTick(this.clock()) - t) / 1000));
    this.changesAt(tickAtOrAfter(t + (age + 1) * 1000));
    return age;
  }

  // The earliest time at which an answer of `statusFresh`, `isStale` or `ageSeconds` given since
  // the last call changes with time alone; Infinity when none would. Whoever draws those answers
  // needs to draw again only then.
  takeClockHorizon(): number {
    const horizon = this.horizon;
    this.horizon = Number.POSITIVE_INFINITY;
    return horizon;
  }

  private changesAt(t: number): void {
    if (t < this.horizon) this.horizon = t;
  }
}

// An adapter names itself by its chip and the vehicle bus it found; the interface by its firmware.
export function helloLabel(hello: HelloMessage): string {
  if (hello.link !== undefined && hello.protocol !== undefined) return `${hello.device} · ${hello.protocol}`;
  return `${hello.device} · firmware ${hello.firmware}`;
}

export function createLiveStore(hooks: LiveStoreHooks): LiveStore {
  return new LiveStore(hooks);
}
