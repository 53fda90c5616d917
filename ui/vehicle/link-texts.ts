// The setup view's texts that depend on what is connected: the interface (its switches, its one
// CAN bus) or an ELM327 adapter, which has no switches and finds the vehicle's bus itself.

// The adapter on the open link: its name ("ELM327 v1.5") and the bus it found, when it said.
export interface LinkAdapter {
  readonly device: string;
  readonly protocol: string | null;
}

export interface LinkCheck {
  readonly title: string;
  readonly detail: string;
}

export function switchesCheck(adapter: LinkAdapter | null): LinkCheck {
  if (!adapter) return { title: "Check the adapter switches", detail: "Set CAN0 to RW and leave unused CAN1 on R." };
  return { title: "Plug the adapter into the vehicle", detail: `The ${adapter.device} has no switches to set.` };
}

export function compatibilityText(adapter: LinkAdapter | null): string {
  if (!adapter) {
    return "Requires CAN / 500 kbit/s / 11-bit IDs. This firmware does not support 29-bit CAN, 250 kbit/s CAN, K-line or J1850.";
  }
  const found = adapter.protocol ? ` It found ${adapter.protocol}.` : "";
  return `The ${adapter.device} finds the vehicle’s protocol itself: CAN, K-line or J1850.${found}`;
}

// A scan that received no supported PID list: the interface's hints name its switch and its one
// bus; an adapter has no switch, only a plug, and finds the bus itself.
export function nothingFoundText(adapter: LinkAdapter | null): string {
  if (!adapter) {
    return "No supported PID list was received. Check ignition and CAN0 RW, then retry. Another vehicle may use an unsupported protocol.";
  }
  return `No supported PID list was received. Check ignition and that the adapter is plugged in, then retry. The ${adapter.device} finds the vehicle’s protocol itself.`;
}

export function scanEndedEmptyText(adapter: LinkAdapter | null): string {
  if (!adapter) {
    return "No supported PID list was received. Check ignition, CAN0 RW and protocol compatibility before retrying.";
  }
  return `No supported PID list was received. Check ignition and that the adapter is plugged in before retrying; the ${adapter.device} finds the vehicle’s protocol itself.`;
}

export function noSupportedListText(adapter: LinkAdapter | null): string {
  if (!adapter) {
    return "No supported PID list was received. Turn ignition ON, check CAN0 RW and try again. A different protocol may require adapter support.";
  }
  return `No supported PID list was received. Turn ignition ON, check that the adapter is plugged in and try again. The ${adapter.device} finds the vehicle’s protocol itself.`;
}

// Step 3's help when the vehicle could not be discovered.
export function discoveryFailedHelp(adapter: LinkAdapter | null): string {
  if (!adapter) return "Check the connection and adapter switches, then return to preparation to try again.";
  return "Check the connection and that the adapter is plugged into the vehicle with the ignition on, then return to preparation to try again.";
}
