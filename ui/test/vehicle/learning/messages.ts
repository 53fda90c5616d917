// Device messages as the dispatch hands them over, already validated.
import type { ObdMessage, SessionMessage, ValueMessage } from "../../../protocol/messages";

export { supported } from "../messages";

export const obd = (ecu: number, pid: number, data = "4100"): ObdMessage => ({
  v: 1,
  type: "obd",
  ecu,
  pid,
  ts_ms: 0,
  data,
});

export const value = (
  ecu: number,
  pid: number,
  v: number,
  key = "coolant",
  name = "Coolant temperature",
  unit = "°C",
): ValueMessage => ({
  v: 1,
  type: "value",
  ts_ms: 0,
  ecu,
  pid,
  key,
  name,
  unit,
  value: v,
  min: -40,
  max: 215,
  received: 0,
});

export const session = (state: "started" | "expired"): SessionMessage => ({ v: 1, type: "session", state });
