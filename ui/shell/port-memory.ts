// The port of the last connect, remembered for the next start: chosen again when it is listed,
// found by its USB serial number first (a port can come back under another path, and the
// simulated vehicle's pseudo-terminal has a new one each run), else by its path. A stored value
// the program cannot read is left as it was and never written over.
import { type KeyValueStore, readJson, writeText } from "../kit/local-store";
import type { Port } from "../kit/backend";

export const LAST_PORT_KEY = "zelk-obd-last-port";
// The label the backend gives the simulated vehicle's port (started with --simulate).
const SIMULATED_LABEL = "Simulated vehicle";

export interface RememberedPort {
  readonly path: string;
  readonly serial?: string;
}

function isRemembered(value: unknown): value is RememberedPort {
  if (typeof value !== "object" || value === null) return false;
  const { path, serial } = value as Record<string, unknown>;
  return typeof path === "string" && path !== "" && (serial === undefined || typeof serial === "string");
}

export class PortMemory {
  private remembered: RememberedPort | null = null;
  private readonly writable: boolean;

  constructor(private readonly store: KeyValueStore) {
    const read = readJson(store, LAST_PORT_KEY);
    this.writable = read.kind === "absent" || (read.kind === "json" && isRemembered(read.value));
    if (read.kind === "json" && isRemembered(read.value)) this.remembered = read.value;
  }

  // The remembered port as listed now; else, with nothing remembered listed, the simulated
  // vehicle when it is listed; else null.
  find(ports: readonly Port[]): Port | null {
    const last = this.remembered;
    const again =
      last &&
      ((last.serial !== undefined ? ports.find((port) => port.serial === last.serial) : undefined) ??
        ports.find((port) => port.path === last.path));
    return again ?? ports.find((port) => port.label.startsWith(SIMULATED_LABEL)) ?? null;
  }

  remember(port: Port): void {
    this.remembered = port.serial === undefined ? { path: port.path } : { path: port.path, serial: port.serial };
    if (this.writable) writeText(this.store, LAST_PORT_KEY, JSON.stringify(this.remembered));
  }
}
