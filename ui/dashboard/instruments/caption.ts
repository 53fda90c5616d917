// Shared state wording of live instruments.

export type ReadingState = "none" | "stale" | "held" | "live";

// First that holds: no reading, stale, paused, live.
export function readingState(hasReading: boolean, stale: boolean, paused: boolean): ReadingState {
  if (!hasReading) return "none";
  if (stale) return "stale";
  return paused ? "held" : "live";
}

export const GAUGE_CAPTIONS: Readonly<Record<ReadingState, string>> = {
  none: "AWAITING DATA",
  stale: "STALE READING",
  held: "LAST READING",
  live: "LIVE READING",
};

export const NO_READING_TEXT = "No reading yet";
export const MISSING_VALUE = "—";
