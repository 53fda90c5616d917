// Shared state wording of live instruments.

export type ReadingState = "none" | "stale" | "held" | "replay" | "live";

// First that holds: no reading, stale, paused, played back from a recording, live.
export function readingState(hasReading: boolean, stale: boolean, paused: boolean, replay = false): ReadingState {
  if (!hasReading) return "none";
  if (stale) return "stale";
  if (paused) return "held";
  return replay ? "replay" : "live";
}

export const GAUGE_CAPTIONS: Readonly<Record<ReadingState, string>> = {
  none: "AWAITING DATA",
  stale: "STALE READING",
  held: "LAST READING",
  replay: "REPLAY READING",
  live: "LIVE READING",
};

export const NO_READING_TEXT = "No reading yet";
export const MISSING_VALUE = "—";
