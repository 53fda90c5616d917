// Whether the link reaches the diagnostic services. The interface's own firmware serves live data
// only; the adapter layer that drives an ELM327 says `link` "elm327" in its hello.
import type { HelloMessage } from "../protocol/messages";

export function readsDiagnostics(hello: HelloMessage | null): boolean {
  return hello?.link === "elm327";
}
