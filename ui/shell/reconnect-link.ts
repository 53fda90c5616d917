// Automatic reconnection wired into the running shell: the port list and link it reopens, the
// hooks it resumes with, and the switch that turns it on and off.
import type { Port } from "../kit/backend";
import type { KeyValueStore } from "../kit/local-store";
import { START } from "../protocol/commands";
import { openLink } from "./connection-bar";
import { AutoReconnect } from "./reconnect";
import { attachReconnectSwitch, ReconnectSetting } from "./reconnect-setting";
import type { Shell } from "./shell";

export interface ReconnectHooks {
  // Arms the active vehicle profile; resolves at once when none is active.
  armActive(): Promise<void>;
}

// Reopens the link on the returned port as the Connect button would, with the picker showing it.
async function reopen(shell: Shell, port: Port, ports: readonly Port[]): Promise<boolean> {
  shell.picker.setPorts([...ports], port.path);
  return (await shell.link.act(() => openLink(shell, port.path))) === true;
}

// A new recording through the Record button's own flow, once the interface has an identity.
async function record(shell: Shell): Promise<boolean> {
  const control = shell.registry.record();
  if (!control || !shell.registry.call(() => control.available(), false)) return false;
  await control.toggle();
  return shell.registry.call(() => control.recording?.() === true, false);
}

export function attachReconnect(shell: Shell, store: KeyValueStore, hooks: ReconnectHooks): AutoReconnect {
  const setting = new ReconnectSetting(store);
  const reconnect = new AutoReconnect({
    clock: shell.clock,
    enabled: () => setting.enabled,
    linkedPort: () => {
      const path = shell.picker.selectedPath;
      if (!path) return null;
      const serial = shell.picker.ports.find((port) => port.path === path)?.serial;
      return serial === undefined ? { path } : { path, serial };
    },
    recording: () => shell.registry.call(() => shell.registry.record()?.recording?.() === true, false),
    listPorts: () => shell.backend.listPorts(),
    open: (port, ports) => reopen(shell, port, ports),
    showNotice: (text, error) => shell.showNotice(text, error),
    record: () => record(shell),
    armActive: () => hooks.armActive(),
    startScan: () => shell.send(START),
  });
  shell.store.subscribe((message) => {
    if (message) reconnect.message(message);
  });
  attachReconnectSwitch(setting, (on, failure) => {
    if (on) reconnect.turnedOn();
    else reconnect.cancel();
    if (failure) shell.showNotice(failure, true);
  });
  shell.link.watch({
    opened: () => reconnect.linkOpened(),
    sent: (command) => reconnect.sent(command),
    lost: (reason) => reconnect.lost(reason),
    takenOver: (by) => (by === "replay" ? reconnect.replayStarted() : reconnect.cancel()),
  });
  return reconnect;
}
