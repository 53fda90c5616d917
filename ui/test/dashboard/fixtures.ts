import type { ValueMessage } from "../../protocol/messages";

export const NOW = 1_700_000_000_000;

export function reading(key: string, value: number, fields: Partial<ValueMessage> = {}): ValueMessage {
  return {
    v: 1,
    type: "value",
    ts_ms: 0,
    ecu: 0x7e8,
    pid: 0,
    key,
    name: key,
    unit: "",
    value,
    min: -1e6,
    max: 1e6,
    received: NOW,
    ...fields,
  };
}

// findReading over a fixed list: the first reading with the key.
export function finder(readings: ValueMessage[]) {
  return (key: string): ValueMessage | null => readings.find((r) => r.key === key) ?? null;
}
