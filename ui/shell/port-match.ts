// Knowing the lost adapter again in a fresh port list: by its path, or by its USB serial number
// when it comes back under another path (a replugged USB device often gets a new node). A Wi-Fi
// adapter is known by its address.
import type { Port } from "../kit/backend";
import { TCP_SCHEME } from "./wifi-address";

const BLUETOOTH_SCHEME = "bluetooth://";

// The port the link was open on, as it was listed then.
export interface LostPort {
  readonly path: string;
  readonly serial?: string;
}

// The listed port that is the lost adapter, or null. A port at the same path that reports
// another serial number is another adapter plugged in meanwhile, and is not taken for it.
export function findReturnedPort(ports: readonly Port[], lost: LostPort): Port | null {
  // An adapter on the network or a paired Bluetooth one is known by its address: it is simply
  // tried again there.
  if (lost.path.startsWith(TCP_SCHEME) || lost.path.startsWith(BLUETOOTH_SCHEME)) {
    return ports.find((port) => port.path === lost.path) ?? { path: lost.path, label: lost.path };
  }
  const sameAdapter = (port: Port): boolean =>
    lost.serial === undefined || port.serial === undefined || port.serial === lost.serial;
  const atPath = ports.find((port) => port.path === lost.path && sameAdapter(port));
  if (atPath) return atPath;
  if (lost.serial === undefined) return null;
  return ports.find((port) => port.serial === lost.serial) ?? null;
}
