// The records of a telemetry recording: the snapshot of one second and the line that wraps it.
// The backend writes each sample as one compact JSON line with its members sorted, so member
// order here does not matter.
import type { StatusMessage } from "../protocol/messages";

export const TELEMETRY_SCHEMA_VERSION = 1;

// The definition a custom reading's channel carries, so the file says what it was.
export interface CustomDefinition {
  header: number;
  request: string;
  formula: string;
}

// A device reading has its PID; a reading computed from others has `derived` instead; a custom
// reading has CUSTOM_PID and its definition in `custom`.
export interface TelemetryChannel {
  ecu: number;
  pid?: number;
  derived?: true;
  custom?: CustomDefinition;
  key: string;
  name: string;
  unit: string;
  value: number;
  timestamp_ms: number;
  device_ts_ms: number;
}

export interface UpdateBase {
  sequence: number;
  timestamp_ms: number;
  device_ts_ms: number;
  ecu: number;
  pid: number;
}

export interface RawUpdate extends UpdateBase {
  data: string;
}

export interface ValueUpdate extends UpdateBase {
  key: string;
  value: number;
  unit: string;
  // A custom reading's value: its PID is CUSTOM_PID, no PID of the standard's.
  custom?: true;
}

export type TelemetryUpdate = RawUpdate | ValueUpdate;

export interface SupportedPage {
  ecu: number;
  page: number;
  mask: number;
}

export interface TelemetrySnapshot {
  schema_version: number;
  device_uuid: string;
  firmware: string;
  poll_interval_ms?: number;
  priority_hz?: number;
  channels: TelemetryChannel[];
  updates: TelemetryUpdate[];
  supported: SupportedPage[];
  dropped_updates: number;
  status?: StatusMessage;
}

// Which drive a recording belongs to: the active vehicle's name when it began, the adapter the
// link's hello named, and the file it goes on from when an unplug cut the drive in two.
export interface DriveFacts {
  adapter: string | null;
  vehicle_name: string | null;
  continues: string | null;
}

export interface TelemetrySample {
  schema_version: number;
  device_uuid: string;
  timestamp_ms: number;
  location: null;
  health: { has_fix: boolean };
  extras: { source: string; app: string; obd: TelemetrySnapshot; drive: DriveFacts };
}

// One line of the recording file for the tick at `timestampMs`.
export function telemetrySample(
  snapshot: TelemetrySnapshot,
  timestampMs: number,
  drive: DriveFacts = { adapter: null, vehicle_name: null, continues: null },
): TelemetrySample {
  return {
    schema_version: TELEMETRY_SCHEMA_VERSION,
    device_uuid: snapshot.device_uuid,
    timestamp_ms: timestampMs,
    location: null, // the interface has no GPS
    health: { has_fix: false },
    extras: { source: "lomex-obd", app: "desktop", obd: snapshot, drive: { ...drive } },
  };
}
