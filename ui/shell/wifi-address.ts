// The address field of the picker's "Wi-Fi adapter…" choice: host:port, remembered in the local
// store, refused in the field (with the focus there) when it is not an address.
import { byId, setText } from "../kit/dom";
import { type KeyValueStore, readText, writeText } from "../kit/local-store";

export const WIFI_ADDRESS_KEY = "zelk-obd-wifi-address";
// Where nearly every Wi-Fi ELM327 adapter listens, on the network it opens itself.
export const DEFAULT_WIFI_ADDRESS = "192.168.0.10:35000";
export const NOT_AN_ADDRESS = "Enter the adapter's address as host:port, for example 192.168.0.10:35000.";
export const TCP_SCHEME = "tcp://";

const ADDRESS = /^(?:\[[0-9a-fA-F:.]+\]|[A-Za-z0-9._-]{1,253}):(\d{1,5})$/;

// True for "host:port" with a port of 1 to 65535 ("[v6]:port" for an IPv6 address).
export function isWifiAddress(text: string): boolean {
  const port = ADDRESS.exec(text)?.[1];
  return port !== undefined && Number(port) >= 1 && Number(port) <= 65535;
}

export class WifiAddressField {
  private readonly field: HTMLInputElement;
  private readonly error: HTMLElement;

  constructor(private readonly store: KeyValueStore) {
    this.field = byId<HTMLInputElement>("wifi-address");
    this.error = byId("wifi-address-error");
    const stored = readText(store, WIFI_ADDRESS_KEY);
    this.field.value = stored.kind === "text" && isWifiAddress(stored.text) ? stored.text : DEFAULT_WIFI_ADDRESS;
    this.field.addEventListener("input", () => this.clearRefusal());
  }

  get address(): string {
    return this.field.value.trim();
  }

  set address(text: string) {
    this.field.value = text;
    this.clearRefusal();
  }

  show(visible: boolean): void {
    this.field.hidden = !visible;
    if (!visible) this.clearRefusal();
  }

  // The link address to open; null (the field refused and focused) when it is not host:port.
  // A good address is remembered for the next start.
  accept(): string | null {
    const address = this.address;
    if (!isWifiAddress(address)) {
      this.field.setAttribute("aria-invalid", "true");
      setText(this.error, NOT_AN_ADDRESS);
      this.error.hidden = false;
      this.field.focus();
      return null;
    }
    this.clearRefusal();
    writeText(this.store, WIFI_ADDRESS_KEY, address);
    return TCP_SCHEME + address;
  }

  private clearRefusal(): void {
    this.field.removeAttribute("aria-invalid");
    this.error.hidden = true;
    setText(this.error, "");
  }
}
