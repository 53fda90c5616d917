// How the link looks from the last status: live, paused, and whether the CAN bus reports errors.
import type { StatusMessage } from "./messages";

export function hasCanErrors(status: StatusMessage | null): boolean {
  return (
    status !== null && ((status.tx_errors ?? 0) > 0 || (status.rx_errors ?? 0) > 0 || (status.bus_state ?? 1) !== 1)
  );
}
