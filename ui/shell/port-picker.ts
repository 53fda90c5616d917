// The serial port picker: a trigger button and a list box with the usual keyboard model. Its
// last option, "Wi-Fi adapter…", shows an address field in place of a port.
import type { BluetoothState, Port } from "../kit/backend";
import { byId, setText } from "../kit/dom";
import { browserStore, type KeyValueStore } from "../kit/local-store";
import { PortMemory } from "./port-memory";
import { TCP_SCHEME, WifiAddressField } from "./wifi-address";

export type { Port };

const NO_PORTS = "No serial ports found";
const CHOOSE_PORT = "Select a serial port…";
export const WIFI_CHOICE_TEXT = "Wi-Fi adapter…";
// One line under the ports when no Bluetooth adapter can be reached at all.
const BLUETOOTH_NOTES: Record<BluetoothState, string | null> = {
  on: null,
  off: "Bluetooth is off",
  unavailable: "Bluetooth is not available on this computer",
};
// The Wi-Fi option's own value: no port has it as its path.
const WIFI_CHOICE = "wifi";
// USB adapters on every platform: usbmodem/usbserial on macOS, ttyUSB on Linux, COM3 on Windows.
const INTERFACE_PATH = /usb|com\d/i;

// Keeps the current choice while it is listed, else the port `fallback` finds (the one used
// last, or the simulated vehicle), else the first port that looks like a USB adapter.
export function choosePort(
  ports: readonly Port[],
  selected: string,
  fallback: (ports: readonly Port[]) => Port | null = () => null,
): string {
  if (selected && ports.some((port) => port.path === selected)) return selected;
  return fallback(ports)?.path ?? ports.find((port) => INTERFACE_PATH.test(port.path))?.path ?? "";
}

export function isPortList(value: unknown): value is Port[] {
  return (
    Array.isArray(value) &&
    value.every(
      (port) =>
        typeof port === "object" &&
        port !== null &&
        typeof (port as Port).path === "string" &&
        typeof (port as Port).label === "string" &&
        ((port as Port).serial === undefined || typeof (port as Port).serial === "string"),
    )
  );
}

export class PortPicker {
  ports: Port[] = [];
  private selected = "";
  // Told when the user chooses a port other than the selected one.
  chosen: (() => void) | null = null;
  // Told the selected path each time the picker is drawn.
  shown: ((path: string) => void) | null = null;

  private readonly picker: HTMLElement;
  private readonly trigger: HTMLButtonElement;
  private readonly value: HTMLElement;
  private readonly list: HTMLElement;
  private wifi: WifiAddressField | null = null;
  private memory: PortMemory | null = null;
  // How Bluetooth stood at the last listing; null until it is known.
  bluetooth: BluetoothState | null = null;

  constructor() {
    this.trigger = byId<HTMLButtonElement>("port");
    this.value = byId("port-value");
    this.list = byId("port-options");
    this.picker = this.trigger.parentElement ?? this.trigger;
  }

  get isOpen(): boolean {
    return !this.list.hidden;
  }

  // The chosen port's path, or the Wi-Fi adapter's address as "tcp://host:port".
  get selectedPath(): string {
    return this.wifiChosen ? TCP_SCHEME + (this.wifi?.address ?? "") : this.selected;
  }

  get wifiChosen(): boolean {
    return this.selected === WIFI_CHOICE;
  }

  // The address to connect to: the chosen port, or the Wi-Fi address when it is one (else the
  // field refuses it and takes the focus, and this is null).
  target(): string | null {
    return this.wifiChosen ? (this.wifi?.accept() ?? null) : this.selected;
  }

  // The listed ports, with `chosen` (or the current choice while it is listed) selected. A
  // "tcp://" address chooses the Wi-Fi adapter at it.
  setPorts(ports: Port[], chosen = this.selected): void {
    this.ports = ports;
    if (chosen.startsWith(TCP_SCHEME) && this.wifi) {
      this.wifi.address = chosen.slice(TCP_SCHEME.length);
      this.selected = WIFI_CHOICE;
    } else {
      this.selected =
        chosen === WIFI_CHOICE ? WIFI_CHOICE : choosePort(ports, chosen, (listed) => this.memory?.find(listed) ?? null);
    }
    this.close();
    this.draw();
  }

  draw(): void {
    const current = this.ports.find((port) => port.path === this.selected);
    const idle = this.ports.length ? CHOOSE_PORT : NO_PORTS;
    setText(this.value, this.wifiChosen ? WIFI_CHOICE_TEXT : current ? current.label : idle);
    this.wifi?.show(this.wifiChosen);
    this.shown?.(this.selectedPath);
    const items: HTMLElement[] = this.ports.map((port) => this.option(port.path, port.label));
    if (!items.length) {
      const empty = document.createElement("div");
      empty.className = "port-empty";
      empty.textContent = NO_PORTS;
      items.push(empty);
    }
    const note = this.bluetooth && BLUETOOTH_NOTES[this.bluetooth];
    if (note) {
      const line = document.createElement("div");
      line.className = "port-empty port-note";
      line.textContent = note;
      items.push(line);
    }
    if (this.wifi) items.push(this.option(WIFI_CHOICE, WIFI_CHOICE_TEXT));
    this.list.replaceChildren(...items);
  }

  private option(path: string, label: string): HTMLElement {
    const option = document.createElement("button");
    option.type = "button";
    option.className = "port-option";
    option.setAttribute("role", "option");
    option.tabIndex = -1;
    option.dataset.path = path;
    option.setAttribute("aria-selected", String(path === this.selected));
    option.textContent = label;
    return option;
  }

  private options(): HTMLElement[] {
    return [...this.list.querySelectorAll<HTMLElement>(".port-option")];
  }

  open(fromEnd = false): void {
    this.list.hidden = false;
    this.trigger.setAttribute("aria-expanded", "true");
    const options = this.options();
    const target = fromEnd
      ? options.at(-1)
      : (options.find((o) => o.getAttribute("aria-selected") === "true") ?? options[0]);
    target?.focus();
  }

  close(): void {
    this.list.hidden = true;
    this.trigger.setAttribute("aria-expanded", "false");
  }

  private choose(option: HTMLElement): void {
    const path = option.dataset.path ?? "";
    if (path !== this.selected) this.chosen?.();
    this.selected = path;
    this.draw();
    this.close();
    this.trigger.focus();
  }

  private moveFocus(key: string): void {
    const options = this.options();
    if (!options.length) return;
    const at = options.indexOf(document.activeElement as HTMLElement);
    const last = options.length - 1;
    const next =
      key === "Home"
        ? 0
        : key === "End"
          ? last
          : key === "ArrowDown"
            ? at < 0 || at === last
              ? 0
              : at + 1
            : at <= 0
              ? last
              : at - 1;
    options[next]?.focus();
  }

  // A link opened on the selected port: it is chosen again at the next start.
  connected(): void {
    const port = this.ports.find((listed) => listed.path === this.selected);
    if (port) this.memory?.remember(port);
  }

  // `store` remembers the Wi-Fi adapter's address and the port used last.
  attach(store: KeyValueStore = browserStore): void {
    this.wifi = new WifiAddressField(store);
    this.memory = new PortMemory(store);
    this.draw();
    this.trigger.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    this.trigger.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
      event.preventDefault();
      this.open(event.key === "ArrowUp");
    });
    this.list.addEventListener("click", (event) => {
      const option = (event.target as Element).closest<HTMLElement>(".port-option");
      if (option) this.choose(option);
    });
    this.list.addEventListener("keydown", (event) => {
      if (["ArrowDown", "ArrowUp", "Home", "End"].includes(event.key)) {
        event.preventDefault();
        this.moveFocus(event.key);
      } else if (event.key === "Enter" || event.key === " ") {
        const option = (event.target as Element).closest<HTMLElement>(".port-option");
        if (!option) return;
        event.preventDefault();
        this.choose(option);
      }
    });
    document.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || !this.isOpen) return;
      this.close();
      this.trigger.focus();
    });
    document.addEventListener("click", (event) => {
      if (this.isOpen && !this.picker.contains(event.target as Node)) this.close();
    });
    // WebKit does not focus buttons on click, so only a focus that lands elsewhere closes the
    // list; a blur to nothing is left to the outside-click rule.
    this.picker.addEventListener("focusout", (event) => {
      const next = event.relatedTarget as Node | null;
      if (this.isOpen && next && !this.picker.contains(next)) this.close();
    });
  }
}
