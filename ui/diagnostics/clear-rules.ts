// When the codes may be cleared. Clearing erases what a workshop needs to see, so it is refused
// while anything else uses the link and while the engine runs. Without a fresh engine speed the
// adapter reads it itself right before it clears, and clears nothing while it is above zero.

export const ENGINE_RUNNING = "Switch the engine off before clearing the codes (ignition on, engine off).";

export interface ClearConditions {
  readonly recording: boolean;
  readonly discovering: boolean;
  // A request of ours is still out.
  readonly busy: boolean;
  // The latest fresh engine speed in rpm, or null when none is known.
  readonly engineSpeed: number | null;
}

export function clearRefusal(conditions: ClearConditions): string | null {
  if (conditions.recording) return "Stop the recording before clearing the codes.";
  if (conditions.discovering) return "Wait for the discovery to finish before clearing the codes.";
  if (conditions.busy) return "Wait for the vehicle to answer before clearing the codes.";
  if (conditions.engineSpeed !== null && conditions.engineSpeed > 0) return ENGINE_RUNNING;
  return null;
}

export const CLEAR_CONFIRMATION =
  "Clearing erases the stored and pending fault codes and the freeze frame, and sets every readiness monitor back to \u201cNot complete\u201d until the vehicle has been driven through its checks again. The check-engine lamp goes out. Permanent codes stay until the vehicle clears them itself.";

export const SAVE_FIRST = "The freeze frame is lost on clearing: save the report first to keep it.";
