// What the interface was doing on the current link, as the commands sent to it say: a scan
// (START), polling an armed profile (POLL), or nothing (PAUSE, CLEAR, a scan window that expired,
// a fresh link). A link that comes back runs the same again.
import { CLEAR, PAUSE, POLL, START } from "../protocol/commands";
import type { DeviceMessage } from "../protocol/messages";

export type Activity = "idle" | "scan" | "polling";

export class LinkActivity {
  private current: Activity = "idle";

  get activity(): Activity {
    return this.current;
  }

  // A new link starts with the interface idle.
  reset(): void {
    this.current = "idle";
  }

  // An interface command the interface accepted.
  sent(command: string): void {
    if (command === START) this.current = "scan";
    else if (command === POLL) this.current = "polling";
    else if (command === PAUSE || command === CLEAR) this.current = "idle";
  }

  message(message: DeviceMessage): void {
    if (message.type === "session" && message.state === "expired" && this.current === "scan") this.current = "idle";
  }
}
