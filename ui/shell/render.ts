// The single full render: every changing text and state of the window, and the current view.
import { formatHex } from "../protocol/format";
import { byId, setDisabled, setText } from "./dom";
import type { Shell } from "./shell";
import { renderHealth } from "./status-panel";

export interface RenderState {
  connected: boolean;
  live: boolean;
  paused: boolean;
  canErrors: boolean;
}

export function deriveState(shell: Shell): RenderState {
  const { store, link } = shell;
  const status = store.lastStatus;
  return {
    connected: link.connected,
    live: link.connected && store.statusFresh(),
    paused: status?.paused === true,
    canErrors: status !== null && (status.tx_errors > 0 || status.rx_errors > 0 || status.bus_state !== 1),
  };
}

export function sessionText({ connected, live, paused, canErrors }: RenderState): string {
  if (!connected) return "Waiting for interface";
  if (!live) return "Waiting for firmware";
  if (paused) return "Scan paused";
  if (canErrors) return "CAN errors detected";
  return "Live acquisition";
}

function renderPill(state: RenderState): void {
  const pill = byId("connection-pill");
  pill.classList.toggle("online", state.connected);
  setText(pill.querySelector(".pill-text") ?? pill, state.connected ? "Interface connected" : "Not connected");
}

function renderSession(state: RenderState): void {
  setText(byId("session-text"), sessionText(state));
  byId("session-dot").classList.toggle("live", state.live && !state.paused && !state.canErrors);
}

function renderButtons(shell: Shell, state: RenderState): void {
  const { connected, connecting } = shell.link;
  const running = shell.ext.setup?.running() ?? false;
  const recording = shell.ext.recording;
  const isRecording = recording?.recording() ?? false;

  const connect = byId<HTMLButtonElement>("connect");
  setDisabled(connect, connecting || !shell.desktop);
  setText(connect, connecting ? "Connecting…" : connected ? "Disconnect" : "Connect interface ↗");
  setDisabled(byId<HTMLButtonElement>("port"), connected || connecting);
  setDisabled(byId<HTMLButtonElement>("refresh"), connecting || !shell.desktop);
  setDisabled(byId<HTMLButtonElement>("start"), isRecording || !connected || connecting || running);
  setDisabled(byId<HTMLButtonElement>("pause"), !connected || connecting || state.paused || running);
  const record = byId<HTMLButtonElement>("record");
  setDisabled(
    record,
    !connected || (recording?.busy() ?? false) || !(recording?.hasDeviceIdentity() ?? false) || running,
  );
  setText(record, isRecording ? "Stop recording" : "Record to file");
}

function ecuLabel(shell: Shell): string {
  const ecu = shell.store.lastStatus?.ecu;
  return ecu !== undefined && ecu >= 0 ? `ECU ${formatHex(ecu, 3)} · MODE 01` : "DISCOVERING ECUS";
}

function footerText(shell: Shell, state: RenderState): string {
  if (!state.connected) return "Ready when you are";
  if (!state.live) return "Interface open · awaiting firmware";
  const age = shell.store.ageSeconds(shell.store.lastStatusAt);
  return `Last status ${age}s ago · ${state.paused ? "scan paused" : "receiving"}`;
}

export function renderApp(shell: Shell): void {
  shell.ext.setup?.render();
  shell.ext.learning?.render();
  const state = deriveState(shell);
  renderPill(state);
  renderSession(state);
  renderButtons(shell, state);
  if (shell.ext.recording) setText(byId("recording-status"), shell.ext.recording.statusText());
  setText(byId("signal-count"), String(shell.store.rawPayloads.size));
  setText(byId("ecu-label"), ecuLabel(shell));

  const view = shell.currentView();
  if (view === "overview") {
    shell.views.dashboard(shell);
    setText(
      byId("health-caption"),
      state.live ? (state.canErrors ? "CHECK CAN0" : "CONNECTED") : "OFFLINE",
    );
    renderHealth({ store: shell.store, live: state.live, canErrors: state.canErrors });
  } else if (view === "signals") {
    shell.views.signals(shell);
  } else if (view === "terminal") {
    shell.views.console(shell);
  }

  setText(byId("footer-state"), footerText(shell, state));
  byId("footer-dot").classList.toggle("live", state.live);
}
