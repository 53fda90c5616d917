// What the notice line says about the interface's own messages: a scan that started, expired or
// paused, and the interface's errors.
import type { DeviceMessage } from "../protocol/messages";

export const PAUSING_NOTICE = "Pausing acquisition…";
export const PAUSED_NOTICE = "Acquisition paused. Readings are held below.";
export const SCAN_STARTED_NOTICE = "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs.";
export const SCAN_EXPIRED_NOTICE =
  "60-second scan complete. Readings are held below. Start a new scan to refresh them.";

export interface Notice {
  readonly text: string;
  readonly error: boolean;
}

// The notice a message brings, given what the line reads now; null leaves the line alone. A
// paused status answers the Pause button only, so it replaces nothing else.
export function deviceNotice(message: DeviceMessage, current: string): Notice | null {
  switch (message.type) {
    case "status":
      return message.paused && current === PAUSING_NOTICE ? { text: PAUSED_NOTICE, error: false } : null;
    case "session":
      return { text: message.state === "started" ? SCAN_STARTED_NOTICE : SCAN_EXPIRED_NOTICE, error: false };
    case "error":
      return { text: message.message, error: true };
    default:
      return null;
  }
}
