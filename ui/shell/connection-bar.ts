// The connection bar's actions: port refresh, connect and disconnect, Start, Pause and Record,
// and the handler of the backend's serial events.
import { type BluetoothState, isSerialEvent } from "../kit/backend";
import { byId } from "../kit/dom";
import { failureText } from "../kit/failure";
import { browserStore, type KeyValueStore } from "../kit/local-store";
import { PAUSE, START } from "../protocol/commands";
import { PAUSING_NOTICE } from "./device-notices";
import { isPortList } from "./port-picker";
import type { Shell } from "./shell";

export const CONNECTED_NOTICE = "Interface connected. Start a 60-second scan to discover OBD signals.";
// With a vehicle in use the way on is its own polling, which the bar offers, not a new scan.
export const CONNECTED_RESUME_NOTICE = "Interface connected. Resume live data to poll the active vehicle’s saved PIDs.";
export const DISCONNECTED_NOTICE = "Interface disconnected. Firmware polling has been paused.";
export const STARTING_NOTICE = "Starting scan…";
const NO_PORT_SELECTED = "Select a serial interface first.";
const DISCONNECTED_REASON = "Interface disconnected during discovery";
const CLOSED_REASON = "Interface closed during discovery";
const LINK_CLOSED = "Interface closed";

const BLUETOOTH_STATES: readonly unknown[] = ["on", "off", "unavailable"];

// What the picker says of Bluetooth; nothing when the backend could not tell.
async function bluetoothState(shell: Shell): Promise<BluetoothState | null> {
  try {
    const state: unknown = await shell.backend.bluetoothState();
    return BLUETOOTH_STATES.includes(state) ? (state as BluetoothState) : null;
  } catch {
    return null;
  }
}

export async function refreshPorts(shell: Shell): Promise<void> {
  try {
    const ports: unknown = await shell.backend.listPorts();
    if (!isPortList(ports)) throw new Error("The port list could not be read.");
    shell.picker.bluetooth = await bluetoothState(shell);
    shell.picker.setPorts(ports);
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}

// Lets every feature finish what depends on the scan (a recording) before it stops.
async function stopping(shell: Shell): Promise<void> {
  await shell.registry.eachAsync((feature) => feature.link?.stopping?.());
}

function interrupted(shell: Shell, reason: string): void {
  shell.registry.each((feature) => feature.link?.interrupted?.(reason));
}

function linkLost(shell: Shell): void {
  shell.registry.each((feature) => feature.link?.linkLost?.());
}

async function disconnect(shell: Shell): Promise<void> {
  await stopping(shell);
  interrupted(shell, DISCONNECTED_REASON);
  shell.silence.stop();
  try {
    await shell.link.close(() => shell.backend.disconnectSerial());
  } finally {
    // The old link's own end is never heard (its generation has gone), so what belonged to it
    // (the interface's identity) ends here.
    linkLost(shell);
  }
  shell.showNotice(DISCONNECTED_NOTICE);
}

// Opens a link to `path` with a fresh generation and the live data cleared; false when its
// reader ended before the reply came.
export async function openLink(shell: Shell, path: string): Promise<boolean> {
  // The trip goes on across a disconnect: a driver who stops for a minute is on the same trip.
  shell.store.clearLive({ keepTrip: true });
  shell.store.forgetLink();
  shell.silence.opening(path);
  // Detection is the backend's default; only a kind the driver named is passed on.
  const kind = shell.portKinds.kindFor(path);
  let up = false;
  try {
    up = await shell.link.open((generation) =>
      shell.backend.connectSerial(path, generation, kind === "automatic" ? undefined : kind),
    );
  } finally {
    // A link that never came up has said why already.
    if (!up) shell.silence.stop();
  }
  return up;
}

async function connect(shell: Shell): Promise<void> {
  const path = shell.picker.target();
  // A Wi-Fi address that is none has been refused in its field, which holds the focus.
  if (path === null) return;
  if (!path) throw new Error(NO_PORT_SELECTED);
  if (!(await openLink(shell, path))) return;
  shell.picker.connected();
  const resumable = shell.registry.some((feature) => feature.scan?.canResume?.());
  shell.showNotice(resumable ? CONNECTED_RESUME_NOTICE : CONNECTED_NOTICE);
}

// The same port closed and opened again, with the kind now chosen for it.
export async function reopenLink(shell: Shell): Promise<void> {
  shell.link.takeOver("driver");
  await shell.link.act(async () => {
    if (shell.link.up) await disconnect(shell);
    await connect(shell);
  });
}

export async function toggleConnection(shell: Shell): Promise<void> {
  if (shell.link.connecting || shell.replaying() !== null) return;
  // The driver decides from here on: a reconnect that was waiting gives up.
  shell.link.takeOver("driver");
  await shell.link.act(async () => {
    try {
      await (shell.link.up ? disconnect(shell) : connect(shell));
    } catch (failure) {
      shell.showNotice(failureText(failure), true);
    }
  });
  keepFocus();
}

// The Connect button rests while it works, which drops its focus to the page: the focus goes to
// the control that follows, Start once the link is up, else back to Connect. A focus the driver
// moved elsewhere meanwhile stays where it is.
function keepFocus(): void {
  const connect = byId<HTMLButtonElement>("connect");
  const focused = document.activeElement;
  if (focused !== null && focused !== document.body && focused !== connect) return;
  const start = byId<HTMLButtonElement>("start");
  (start.disabled ? connect : start).focus();
}

export async function startScan(shell: Shell): Promise<void> {
  try {
    shell.showNotice(STARTING_NOTICE);
    await shell.send(START);
    shell.silence.started();
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}

export async function pauseScan(shell: Shell): Promise<void> {
  try {
    await stopping(shell);
    shell.showNotice(PAUSING_NOTICE);
    await shell.send(PAUSE);
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}

// The active vehicle's polling again, after a pause.
export async function resumeLive(shell: Shell): Promise<void> {
  await shell.registry.eachAsync((feature) => feature.scan?.resume?.());
  shell.renderAll();
}

async function toggleRecording(shell: Shell): Promise<void> {
  try {
    await shell.registry.record()?.toggle();
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
  shell.renderApp();
}

// The backend drops received lines when the page stops taking events for a long while; the
// user should know the console and readings have a gap.
export function droppedLinesText(payload: unknown): string | null {
  const count = (payload as { count?: unknown } | null)?.count;
  if (typeof count !== "number" || !Number.isInteger(count) || count < 1) return null;
  const lines = count === 1 ? "1 received line was" : `${count.toLocaleString("en-GB")} received lines were`;
  return `${lines} dropped because the window fell behind.`;
}

export function handleSerialEvent(shell: Shell, payload: unknown): void {
  const { link } = shell;
  if (!isSerialEvent(payload) || !link.current(payload.connection)) return;
  let wasUp = link.up;
  switch (payload.kind) {
    case "line":
      shell.takeLinkLine(payload.line);
      break;
    case "error":
      interrupted(shell, payload.line);
      wasUp = link.ended(payload.connection);
      shell.showNotice(payload.line, true);
      break;
    case "closed":
      interrupted(shell, CLOSED_REASON);
      wasUp = link.ended(payload.connection);
      break;
  }
  // A line that comes while its connect is still in progress belongs to a live link (the
  // interface answers PING at once, often before connect_serial has returned): treating it as a
  // loss would throw away the interface's hello, and with it recording for the whole link.
  const early = payload.kind === "line" && link.connecting;
  if (!link.up && !early) {
    shell.silence.stop();
    // Told before the features stop what ran, so it knows what to run again.
    if (wasUp) link.lost(payload.kind === "error" ? payload.line : LINK_CLOSED);
    linkLost(shell);
  }
  // Every feature may show whether the link is up.
  if (payload.kind !== "line") shell.invalidateAll();
  shell.scheduleRender();
}

export function attachConnectionBar(shell: Shell, store: KeyValueStore = browserStore): void {
  shell.picker.attach(store);
  // Another port chosen while a reconnect waits: the driver has moved on.
  shell.picker.chosen = () => shell.link.takeOver("driver");
  shell.picker.draw();
  byId("refresh").addEventListener("click", () => void refreshPorts(shell));
  byId("connect").addEventListener("click", () => void toggleConnection(shell));
  // Enter in the Wi-Fi address connects, as the Connect button beside it would.
  byId("wifi-address").addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || shell.link.up) return;
    event.preventDefault();
    void toggleConnection(shell);
  });
  byId("start").addEventListener("click", () => void startScan(shell));
  byId("pause").addEventListener("click", () => void pauseScan(shell));
  byId("resume").addEventListener("click", () => void resumeLive(shell));
  byId("record").addEventListener("click", () => void toggleRecording(shell));
  byId("show-saved").addEventListener("click", () => void showSaved(shell));
}

// The file manager with the last recording selected.
async function showSaved(shell: Shell): Promise<void> {
  try {
    await shell.registry.record()?.showSaved?.();
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}
