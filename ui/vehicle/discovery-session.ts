// One 60-second discovery scan as the firmware reports it, turned into a vehicle profile. Pure
// logic: it sends nothing, stores nothing, draws nothing; every time is handed in.
import { DEFAULT_FUEL, type Fuel } from "../protocol/readings";
import { DEFAULT_LIMITS } from "../kit/feature";
import { expandSupportedMask } from "../protocol/parse";
import { type DeviceMessage, ECU_ID_MIN, type StatusMessage, type ValueMessage } from "../protocol/messages";
import { type LinkAdapter, noSupportedListText } from "./link-texts";
import { isValidProfile, PROFILE_PROTOCOL, type ProfileEcu, type ProfileMetric, type VehicleProfile } from "./profile";

export const EXPIRED_REASON = "60-second discovery completed";
export const PAUSED_REASON = "Capture paused before the full discovery window finished";
export const CAN_ERRORS_WARNING = "CAN errors occurred during discovery";
export const INVALID_PROFILE = "Check the vehicle name and gauge display limits.";
// A session that ran longer than an hour is stored as an hour.
const MAX_DURATION_S = 3600;

function hasCanErrors(status: StatusMessage): boolean {
  return (status.tx_errors ?? 0) > 0 || (status.rx_errors ?? 0) > 0 || (status.bus_state ?? 1) !== 1;
}

function pushOnce<T>(list: T[], item: T): void {
  if (!list.includes(item)) list.push(item);
}

function copyEcu(ecu: ProfileEcu): ProfileEcu {
  return {
    id: ecu.id,
    pages: [...ecu.pages].sort((a, b) => a - b),
    supported: [...ecu.supported],
    observed: [...ecu.observed].sort((a, b) => a - b),
    metrics: ecu.metrics.map((metric) => ({ ...metric })),
  };
}

export class DiscoverySession {
  startedAt = 0;
  endedAt = 0;
  armed = false;
  ended = false;
  complete = false;
  reason = "";
  warnings: string[] = [];
  ecus = new Map<number, ProfileEcu>();

  constructor(
    readonly name: string,
    readonly rpmMax: number = DEFAULT_LIMITS.rpmMax,
    readonly speedMax: number = DEFAULT_LIMITS.speedMax,
    readonly fuel: Fuel = DEFAULT_FUEL,
    // The adapter the scan runs over; null for the interface. Its hints follow it.
    readonly adapter: LinkAdapter | null = null,
  ) {}

  get devices(): ProfileEcu[] {
    return [...this.ecus.values()].sort((a, b) => a.id - b.id);
  }

  get canSave(): boolean {
    if (!this.ended) return false;
    for (const ecu of this.ecus.values()) {
      if (ecu.pages.length > 0 && ecu.supported.length > 0) return true;
    }
    return false;
  }

  ecu(id: number): ProfileEcu {
    let entry = this.ecus.get(id);
    if (!entry) {
      entry = { id, pages: [], supported: [], observed: [], metrics: [] };
      this.ecus.set(id, entry);
    }
    return entry;
  }

  accept(message: DeviceMessage, now: number): void {
    if (this.ended) return;
    if (message.type === "session" && message.state === "started") {
      this.armed = true;
      this.startedAt = now;
      this.ecus.clear();
      this.warnings = [];
      return;
    }
    if (!this.armed) return;
    switch (message.type) {
      case "error":
        pushOnce(this.warnings, message.message);
        return;
      case "status":
        // The warning goes in first, so a status that pauses with errors ends incomplete.
        if (hasCanErrors(message)) pushOnce(this.warnings, CAN_ERRORS_WARNING);
        if (message.paused) this.finish(false, PAUSED_REASON, now);
        return;
      case "supported": {
        const ecu = this.ecu(message.ecu);
        pushOnce(ecu.pages, message.page);
        const pids = new Set([...ecu.supported, ...expandSupportedMask(message.page, message.mask)]);
        ecu.supported = [...pids].sort((a, b) => a - b);
        return;
      }
      case "obd":
        if (message.pid % 32 !== 0) pushOnce(this.ecu(message.ecu).observed, message.pid);
        return;
      case "value":
        // A computed reading answers no PID: the profile learns only what the vehicle sends.
        if (!message.derived) this.acceptValue(message);
        return;
      case "session":
        this.finish(true, EXPIRED_REASON, now);
        return;
      default:
        return;
    }
  }

  private acceptValue(message: ValueMessage): void {
    const ecu = this.ecu(message.ecu);
    pushOnce(ecu.observed, message.pid);
    const metric = ecu.metrics.find((entry) => entry.key === message.key);
    if (metric) {
      metric.samples += 1;
      metric.observedMin = Math.min(metric.observedMin, message.value);
      metric.observedMax = Math.max(metric.observedMax, message.value);
      return;
    }
    const entry: ProfileMetric = {
      key: message.key,
      name: message.name,
      unit: message.unit,
      pid: message.pid,
      min: message.min,
      max: message.max,
      samples: 1,
      observedMin: message.value,
      observedMax: message.value,
    };
    ecu.metrics.push(entry);
  }

  // The first call wins; a session never ends twice.
  finish(complete: boolean, reason: string, now: number): void {
    if (this.ended) return;
    this.ended = true;
    this.endedAt = now;
    this.complete = complete && this.warnings.length === 0;
    this.reason = reason;
  }

  // A new record sharing nothing with the session; throws with the text the user sees.
  profile(id: string, now: number): VehicleProfile {
    if (!this.canSave) throw new Error(noSupportedListText(this.adapter));
    const ecus = this.devices.filter((ecu) => ecu.pages.length > 0 || ecu.observed.length > 0).map(copyEcu);
    const primary =
      ecus.find((ecu) => ecu.id === ECU_ID_MIN) ??
      ecus.find((ecu) => ecu.metrics.some((metric) => metric.key === "rpm")) ??
      ecus[0];
    const seconds = (this.endedAt - this.startedAt) / 1000;
    const record = {
      schema: 1,
      id,
      name: this.name.trim(),
      createdAt: now,
      protocol: PROFILE_PROTOCOL,
      primaryEcu: primary?.id,
      complete: this.complete,
      durationSeconds: Math.min(Math.max(seconds, 0), MAX_DURATION_S),
      rpmMax: this.rpmMax,
      speedMax: this.speedMax,
      fuel: this.fuel,
      ecus,
    };
    if (!isValidProfile(record)) throw new Error(INVALID_PROFILE);
    return record;
  }
}
