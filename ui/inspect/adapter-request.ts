// What the console's box makes of a text on an ELM327 link: an OBD request in hex or an AT
// command goes to the adapter as it stands ("RAW ATRV"), anything else stays an interface command.
// The backend checks the same rules; here they give the driver a clear reason first.

// AT commands that only read (voltage, identity, protocol, CAN status, ignition, key words, the
// parameters' summary). Those that set the adapter up would leave it answering in a form the
// link no longer reads.
export const READING_AT_COMMANDS: readonly string[] = [
  "ATRV",
  "ATI",
  "AT@1",
  "AT@2",
  "ATDP",
  "ATDPN",
  "ATCS",
  "ATIGN",
  "ATKW",
  "ATPPS",
];

// Services that change what the vehicle holds or does: clear codes, clear diagnostic
// information, write data, control inputs and outputs, run a routine, write a local identifier.
const VEHICLE_CHANGING_SERVICES: readonly string[] = ["04", "14", "2E", "2F", "31", "3B"];
// One CAN single frame: the service and six bytes.
const REQUEST_BYTES_MAX = 7;

export type AdapterRequest =
  { readonly kind: "raw"; readonly request: string } | { readonly kind: "refused"; readonly text: string };

// Spaces go and letters are read as capitals, as the adapter itself reads them.
export function adapterRequest(text: string): AdapterRequest | null {
  const request = text.replace(/\s+/g, "").toUpperCase();
  if (request.startsWith("AT")) {
    if (READING_AT_COMMANDS.includes(request)) return { kind: "raw", request };
    return {
      kind: "refused",
      text: `The console sends only AT commands that read (${READING_AT_COMMANDS.join(", ")}): the others change the adapter's set-up, which the link relies on.`,
    };
  }
  if (!/^[0-9A-F]+$/.test(request)) return null;
  if (request.length % 2 !== 0 || request.length > REQUEST_BYTES_MAX * 2) {
    return { kind: "refused", text: "An OBD request is whole bytes in hex, one to seven of them: 010C, 0902." };
  }
  return { kind: "raw", request };
}

export function changesVehicle(request: string): boolean {
  return VEHICLE_CHANGING_SERVICES.includes(request.slice(0, 2));
}
