// The validated device messages. Each carries every field of its line, including ones we do not
// read, so that recordings keep unknown status fields.
import type { DiagnosticMessage } from "./diagnostic-messages";

// ECUs answer on CAN identifiers 0x7E8-0x7EF; the first is the engine's.
export const ECU_ID_MIN = 0x7e8;
export const ECU_ID_MAX = 0x7ef;

export function isEcuId(id: unknown): id is number {
  return typeof id === "number" && Number.isInteger(id) && id >= ECU_ID_MIN && id <= ECU_ID_MAX;
}

interface Envelope {
  v: number;
  [field: string]: unknown;
}

export interface ValueMessage extends Envelope {
  type: "value";
  ts_ms: number;
  ecu: number;
  pid: number;
  key: string;
  name: string;
  unit: string;
  value: number;
  min: number;
  max: number;
  // Computer clock (ms since the epoch) at validation; replaces whatever the device sent.
  received: number;
  // Computed by the store from other readings (its pid is then DERIVED_PID), never sent.
  derived?: true;
  // Computed by the store from a custom reply: the definition it came from, never sent.
  custom?: { readonly header: number; readonly request: string; readonly formula: string };
}

export interface StatusMessage extends Envelope {
  type: "status";
  ts_ms: number;
  ecu: number;
  requests: number;
  replies: number;
  // Absent where the link cannot know them (an ELM327 adapter).
  frames?: number;
  tx_errors?: number;
  rx_errors?: number;
  bus_state?: number;
  rx_missed?: number;
  paused: boolean;
  ble_ready?: boolean;
  ble_connected?: boolean;
  ble_subscribed?: boolean;
  recording?: boolean;
  ble_dropped?: number;
  ble_sent?: number;
  usb_dropped?: number;
  poll_interval_ms?: number;
  priority_hz?: number;
  // An ELM327 adapter's failed or unreadable answers ("CAN ERROR", noise, frames that do not add up).
  link_errors?: number;
  // An ELM327 adapter asks one PID a request: the vehicle refused several at once.
  one_pid?: boolean;
}

export interface ObdMessage extends Envelope {
  type: "obd";
  ecu: number;
  pid: number;
  ts_ms: number;
  data: string;
}

export interface SupportedMessage extends Envelope {
  type: "supported";
  ecu: number;
  page: number;
  mask: number;
}

export interface SessionMessage extends Envelope {
  type: "session";
  state: "started" | "expired";
}

export interface HelloMessage extends Envelope {
  type: "hello";
  device: string;
  firmware: string;
  device_uuid?: string;
  poll_interval_ms?: number;
  priority_hz?: number;
  // What the link is when it is not the interface itself ("elm327"), and the vehicle bus it found.
  link?: string;
  protocol?: string;
}

export interface ErrorMessage extends Envelope {
  type: "error";
  message: string;
}

// An ELM327's answer to a request the console handed it, as it came with its control bytes
// escaped ("14.1V\x0D"); `cut` when it was longer than the link keeps.
export interface AdapterReplyMessage extends Envelope {
  type: "adapter_reply";
  request: string;
  reply: string;
  cut?: boolean;
}

// An ELM327's answer to one of the driver's own requests (CUSTOM): the data bytes after the
// echoed identifier, the ECU's refusal code, or `answered` false when no ECU answered. `test`
// marks the answer to a request asked once.
export interface CustomReplyMessage extends Envelope {
  type: "custom_reply";
  ts_ms: number;
  header: number;
  request: string;
  ecu?: number;
  data?: number[];
  refused?: number;
  answered?: boolean;
  test?: boolean;
}

export interface NegativeMessage extends Envelope {
  type: "negative";
  ecu: number;
  service: number;
  code: number;
}

export type DeviceMessage =
  | ValueMessage
  | StatusMessage
  | ObdMessage
  | SupportedMessage
  | SessionMessage
  | HelloMessage
  | ErrorMessage
  | NegativeMessage
  | AdapterReplyMessage
  | CustomReplyMessage
  | DiagnosticMessage;

export type DeviceMessageType = DeviceMessage["type"];

// A raw reply as the store keeps it: the obd message stamped with its dispatch time.
export interface RawPayload extends ObdMessage {
  received: number;
}
