// The counters an ECU keeps since its codes were last cleared (Mode 01 PIDs 21, 30, 31, 4D and
// 4E), as the report holds them and as lines of text. A clear sets them to nought, so they tell
// how long ago the codes were cleared and how long the lamp has been on.
import { formatNumber } from "../protocol/format";

export interface SinceClear {
  readonly distance_km: number | null;
  readonly minutes: number | null;
  readonly warm_ups: number | null;
  readonly distance_with_lamp_km: number | null;
  readonly minutes_with_lamp: number | null;
}

export type SinceClearField = keyof SinceClear;

const FIELD_BY_PID: ReadonlyMap<number, SinceClearField> = new Map([
  [0x21, "distance_with_lamp_km"],
  [0x30, "warm_ups"],
  [0x31, "distance_km"],
  [0x4d, "minutes_with_lamp"],
  [0x4e, "minutes"],
]);

export function sinceClearField(pid: number): SinceClearField | null {
  return FIELD_BY_PID.get(pid) ?? null;
}

export function sinceClearRecord(values: ReadonlyMap<SinceClearField, number>): SinceClear | null {
  if (values.size === 0) return null;
  const get = (field: SinceClearField) => values.get(field) ?? null;
  return {
    distance_km: get("distance_km"),
    minutes: get("minutes"),
    warm_ups: get("warm_ups"),
    distance_with_lamp_km: get("distance_with_lamp_km"),
    minutes_with_lamp: get("minutes_with_lamp"),
  };
}

export function durationText(minutes: number): string {
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  const rest = minutes % 60;
  if (days > 0) return `${formatNumber(days)} d ${hours} h ${rest} min`;
  if (hours > 0) return `${hours} h ${rest} min`;
  return `${rest} min`;
}

// [label, value] for each counter the ECU answered, in the order a driver asks.
export function sinceClearLines(since: SinceClear): [string, string][] {
  const lines: [string, string][] = [];
  const add = (label: string, value: number | null, text: (n: number) => string) => {
    if (value !== null) lines.push([label, text(value)]);
  };
  const km = (n: number) => `${formatNumber(n)} km`;
  add("Distance since the codes were cleared", since.distance_km, km);
  add("Time since the codes were cleared", since.minutes, durationText);
  add("Warm-ups since the codes were cleared", since.warm_ups, formatNumber);
  add("Distance with the lamp on", since.distance_with_lamp_km, km);
  add("Time with the lamp on", since.minutes_with_lamp, durationText);
  return lines;
}
