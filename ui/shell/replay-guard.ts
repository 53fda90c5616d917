// While a recording stands in for the link, nothing may reach the interface and no recording may
// start: whoever makes such a call, it is refused with one text.
import type { Backend } from "../kit/backend";

export const REPLAY_REFUSAL = "Stop the replay before using the interface.";

export function replayGuarded(backend: Backend, replaying: () => boolean): Backend {
  const refused =
    <A extends unknown[], R>(call: (...args: A) => Promise<R>) =>
    (...args: A): Promise<R> =>
      replaying() ? Promise.reject(REPLAY_REFUSAL) : call(...args);
  return {
    ...backend,
    connectSerial: refused(backend.connectSerial),
    sendCommand: refused(backend.sendCommand),
    startTelemetryLog: refused(backend.startTelemetryLog),
  };
}
