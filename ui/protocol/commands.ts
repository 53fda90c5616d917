// The texts of the interface commands, sent without a line feed through `send_command`.
import { formatHex } from "./format";

export const START = "START";
export const PAUSE = "PAUSE";
export const RECORD = "RECORD";
export const CLEAR = "CLEAR";
export const POLL = "POLL";
export const PING = "PING";

export type InterfaceCommand = string;

// One page of PIDs for one ECU: "MASK 7E8 0 1572864". Bit 0 (next-page flag) is never sent.
export function maskCommand(ecu: number, pageIndex: number, mask: number): InterfaceCommand {
  const bits = (mask >>> 0) - ((mask >>> 0) % 2);
  return `MASK ${formatHex(ecu, 3)} ${pageIndex} ${bits}`;
}
