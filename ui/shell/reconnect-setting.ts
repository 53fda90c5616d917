// The driver's choice of automatic reconnection, stored beside the dashboard preferences under
// its own key. Off unless the stored value says "on"; a stored value that is neither "on" nor
// "off", or that the store refused to read, is ignored and left as it was: the switch then holds
// for this run only.
import { byId } from "../kit/dom";
import { type KeyValueStore, readText, writeText } from "../kit/local-store";

export const RECONNECT_KEY = "zelk-obd-reconnect";
export const NOT_SAVED_NOTICE =
  "The stored reconnect setting could not be read, so it was left as it was. This choice holds until ZelkOBD closes.";

export class ReconnectSetting {
  private on: boolean;
  private readonly writable: boolean;

  constructor(private readonly store: KeyValueStore) {
    const read = readText(store, RECONNECT_KEY);
    const valid = read.kind === "absent" || (read.kind === "text" && (read.text === "on" || read.text === "off"));
    this.on = read.kind === "text" && read.text === "on";
    this.writable = valid;
  }

  get enabled(): boolean {
    return this.on;
  }

  // Returns the store's failure, the not-saved text, or null when the choice was saved.
  set(on: boolean): string | null {
    this.on = on;
    if (!this.writable) return NOT_SAVED_NOTICE;
    return writeText(this.store, RECONNECT_KEY, on ? "on" : "off");
  }
}

// The switch in the connection bar, a toggle button: shows the setting and changes it. `changed`
// hears each new value after it was stored (or not).
export function attachReconnectSwitch(
  setting: ReconnectSetting,
  changed: (on: boolean, failure: string | null) => void,
): void {
  const button = byId<HTMLButtonElement>("auto-reconnect");
  const show = (): void => button.setAttribute("aria-pressed", String(setting.enabled));
  show();
  button.addEventListener("click", () => {
    const on = !setting.enabled;
    const failure = setting.set(on);
    show();
    changed(on, failure);
  });
}
