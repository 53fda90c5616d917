// The texts of the interface commands, sent without a line feed through `send_command`.
import { formatHex } from "./format";
import { isEcuId } from "./messages";
import { pageMask } from "./parse";

export const START = "START";
export const PAUSE = "PAUSE";
export const RECORD = "RECORD";
export const CLEAR = "CLEAR";
export const POLL = "POLL";
export const PING = "PING";
// The diagnostic services, which only an adapter that reaches them answers: everything the
// vehicle reports, and clearing the codes.
export const DIAG_READ = "DIAG READ";
export const DIAG_CLEAR = "DIAG CLEAR";
// For an ELM327 adapter: the vehicle answers one PID a request, so none with several is tried.
export const ONE_PID = "ONE PID";

export type InterfaceCommand = string;

// A request handed to an ELM327 as it stands: "RAW ATRV", "RAW 010C".
export function rawCommand(request: string): InterfaceCommand {
  return `RAW ${request}`;
}

// The driver's own requests for an ELM327: CUSTOM CLEAR, then each at its header and rate
// ("CUSTOM 7E1 221154 1000").
export function customCommands(
  readings: readonly { readonly header: number; readonly request: string; readonly periodMs: number }[],
): InterfaceCommand[] {
  return ["CUSTOM CLEAR", ...readings.map((r) => `CUSTOM ${formatHex(r.header, 3)} ${r.request} ${r.periodMs}`)];
}

// One request asked once, for the form's Test.
export function customTestCommand(header: number, request: string): InterfaceCommand {
  return `CUSTOM TEST ${formatHex(header, 3)} ${request}`;
}

// One page of PIDs for one ECU: "MASK 7E8 0 1572864". Bit 0 (next-page flag) is never sent.
export function maskCommand(ecu: number, pageIndex: number, mask: number): InterfaceCommand {
  const bits = (mask >>> 0) - ((mask >>> 0) % 2);
  return `MASK ${formatHex(ecu, 3)} ${pageIndex} ${bits}`;
}

// The longest text the firmware's command line takes.
export const COMMAND_MAX_LENGTH = 31;

// What arming needs of one ECU of a vehicle profile.
export interface ArmingEcu {
  readonly id: number;
  readonly pages: readonly number[];
  readonly supported: readonly number[];
}

const isPage = (page: number) => Number.isInteger(page) && page >= 0 && page <= 224 && page % 32 === 0;

// CLEAR, one MASK per ECU and stored page (in stored order, repeats kept, an empty mask too), then
// POLL when any MASK went in. Entries a profile should never hold are skipped, not sent.
export function armingCommands(profile: { readonly ecus: readonly ArmingEcu[] }): InterfaceCommand[] {
  const commands: InterfaceCommand[] = [CLEAR];
  for (const ecu of profile.ecus) {
    if (!isEcuId(ecu.id)) continue;
    for (const page of ecu.pages) {
      if (!isPage(page)) continue;
      const command = maskCommand(ecu.id, page / 32, pageMask(page, ecu.supported));
      if (command.length <= COMMAND_MAX_LENGTH) commands.push(command);
    }
  }
  if (commands.length > 1) commands.push(POLL);
  return commands;
}
