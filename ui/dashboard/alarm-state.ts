// Which widgets are in alarm: a reading beyond a bound raises the alarm, and only a reading back
// inside the bound by the hysteresis band clears it, so a value wavering at the bound does not
// raise it again and again. Only fresh readings move the state: a stale one neither raises nor
// clears an alarm.
import type { Threshold } from "./alarm-thresholds";

export type AlarmLevel = "clear" | "low" | "high";

export function nextLevel(current: AlarmLevel, value: number, threshold: Threshold): AlarmLevel {
  const { low, high, band } = threshold;
  if (high !== null && value > high) return "high";
  if (low !== null && value < low) return "low";
  if (current === "high" && high !== null && value > high - band) return "high";
  if (current === "low" && low !== null && value < low + band) return "low";
  return "clear";
}

// One widget's reading as the alarms see it: in the catalogue unit, and whether it is stale.
export interface AlarmInput {
  readonly key: string;
  readonly value: number | null;
  readonly stale: boolean;
}

// A widget that has just gone into alarm (or from one side straight to the other).
export interface Crossing {
  readonly key: string;
  readonly level: Exclude<AlarmLevel, "clear">;
  readonly value: number;
}

export class AlarmMonitor {
  private readonly levels = new Map<string, AlarmLevel>();

  constructor(private readonly thresholds: ReadonlyMap<string, Threshold>) {}

  level(key: string): AlarmLevel {
    return this.levels.get(key) ?? "clear";
  }

  // Takes in the latest readings; gives the crossings to announce, each once.
  update(inputs: readonly AlarmInput[]): Crossing[] {
    const crossings: Crossing[] = [];
    for (const { key, value, stale } of inputs) {
      const threshold = this.thresholds.get(key);
      if (!threshold || value === null || stale) continue;
      const before = this.level(key);
      const after = nextLevel(before, value, threshold);
      if (after === "clear") this.levels.delete(key);
      else this.levels.set(key, after);
      if (after !== "clear" && after !== before) crossings.push({ key, level: after, value });
    }
    return crossings;
  }

  // A changed or removed threshold starts its widget afresh: the next reading decides.
  reset(key: string): void {
    this.levels.delete(key);
  }
}
