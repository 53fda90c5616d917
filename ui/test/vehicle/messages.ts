// Validated device messages for the vehicle tests, built as the parser would hand them over.
import type {
  DeviceMessage,
  ErrorMessage,
  ObdMessage,
  SessionMessage,
  StatusMessage,
  SupportedMessage,
  ValueMessage,
} from "../../protocol/messages";
import { statusFields } from "../support/status-fields";

export const started = (): SessionMessage => ({ v: 1, type: "session", state: "started" });
export const expired = (): SessionMessage => ({ v: 1, type: "session", state: "expired" });

export const supported = (ecu: number, page: number, mask: number): SupportedMessage => ({
  v: 1,
  type: "supported",
  ecu,
  page,
  mask,
});

export const obd = (ecu: number, pid: number): ObdMessage => ({
  v: 1,
  type: "obd",
  ecu,
  pid,
  ts_ms: 1,
  data: "41",
});

export const value = (fields: Partial<ValueMessage> = {}): ValueMessage => ({
  v: 1,
  type: "value",
  ts_ms: 1,
  ecu: 0x7e8,
  pid: 0x0c,
  key: "rpm",
  name: "Engine speed",
  unit: "rpm",
  value: 800,
  min: 0,
  max: 16383.75,
  received: 0,
  ...fields,
});

export const status = (fields: Partial<StatusMessage> = {}): StatusMessage =>
  ({ v: 1, ...statusFields({ ts_ms: 1, ecu: 0x7e8, frames: 1, requests: 1, replies: 1, ...fields }) }) as StatusMessage;

export const error = (message: string): ErrorMessage => ({ v: 1, type: "error", message });

export const hello = (): DeviceMessage => ({ v: 1, type: "hello", device: "Lomex", firmware: "1.0" });
