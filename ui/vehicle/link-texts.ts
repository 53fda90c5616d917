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
