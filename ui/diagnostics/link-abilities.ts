// Whether the link reaches the diagnostic services. The interface's own firmware serves live data
// only; the adapter layer that drives an ELM327 says `link` "elm327" in its hello.
import type { HelloMessage } from "../protocol/messages";

export function readsDiagnostics(hello: HelloMessage | null): boolean {
  return hello?.link === "elm327";
}

// The adapter found a CAN bus ("ISO 15765-4 CAN 11/500"), where Mode 06 is read.
export function overCan(hello: HelloMessage | null): boolean {
  return hello?.protocol?.includes("CAN") ?? false;
}
