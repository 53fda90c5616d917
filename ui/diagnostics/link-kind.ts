// Whether the link reaches the diagnostic services. The interface's own firmware serves live data
// only; the adapter layer that drives an ELM327 names it in its hello.
import type { HelloMessage } from "../protocol/messages";

export function readsDiagnostics(hello: HelloMessage | null): boolean {
  return hello?.device.startsWith("ELM327") ?? false;
}
