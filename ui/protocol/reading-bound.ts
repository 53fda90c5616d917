// How many distinct readings the live store keeps. A vehicle answers from at most eight ECUs,
// each with at most 224 data PIDs, and the interface sends one or two keys per PID: 4096 keeps
// every reading a real vehicle can have (8 × 224 × 2 = 3584) and bounds what a device that makes
// up new keys can make the page hold (the store, the history and the collector grow with it).
export const MAX_READINGS = 4096;
// Readings let go in one go once the bound is passed, so a device sending a new key every line
// costs one sort per 512 lines, not one per line.
export const READINGS_DROPPED_AT_ONCE = 512;

interface Seen {
  readonly received: number;
}

// The keys of the `count` readings whose last value came longest ago, oldest first.
export function longestUnseen<T extends Seen>(readings: ReadonlyMap<string, T>, count: number): string[] {
  return [...readings]
    .sort(([, a], [, b]) => a.received - b.received)
    .slice(0, count)
    .map(([key]) => key);
}
