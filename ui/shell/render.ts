// The single full render: every changing text and state of the frame, and the current view.
import { byId, setDisabled, setText } from "../kit/dom";
import { hasCanErrors } from "../protocol/link-health";
import type { LiveStore } from "../protocol/live-store";
import type { FeatureRegistry } from "./registry";

export interface LinkState {
  connected: boolean;
  connecting: boolean;
  // Incremented before every connect and disconnect; events of other generations are ignored.
  generation: number;
  // The generation whose reader has already reported its end (see the connect action).
  endedGeneration: number;
}

// What the render reads from the running shell.
export interface RenderInput {
  readonly store: LiveStore;
  readonly link: LinkState;
  readonly desktop: boolean;
  readonly registry: FeatureRegistry;
  currentView(): string;
}

export interface RenderState {
  connected: boolean;
  live: boolean;
  paused: boolean;
  canErrors: boolean;
}

export function deriveState({ store, link }: RenderInput): RenderState {
  const status = store.lastStatus;
  return {
    connected: link.connected,
    live: link.connected && store.statusFresh(),
    paused: status?.paused === true,
    canErrors: hasCanErrors(status),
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

function renderButtons(input: RenderInput, state: RenderState): void {
  const { link, registry } = input;
  const { connected, connecting } = link;
  const owned = registry.some((feature) => feature.scan?.ownsScan?.());
  const startBlocked = registry.some((feature) => feature.scan?.blocksStart?.());
  const record = registry.record();

  const connect = byId<HTMLButtonElement>("connect");
  setDisabled(connect, connecting || !input.desktop);
  setText(connect, connecting ? "Connecting…" : connected ? "Disconnect" : "Connect interface ↗");
  setDisabled(byId<HTMLButtonElement>("port"), connected || connecting);
  setDisabled(byId<HTMLButtonElement>("refresh"), connecting || !input.desktop);
  setDisabled(byId<HTMLButtonElement>("start"), startBlocked || !connected || connecting || owned);
  setDisabled(byId<HTMLButtonElement>("pause"), !connected || connecting || state.paused || owned);
  const button = byId<HTMLButtonElement>("record");
  setDisabled(button, !connected || !(record?.available() ?? false) || owned);
  setText(button, record?.label() ?? "Record to file");
  if (record) setText(byId("recording-status"), record.statusText());
}

function footerText(store: LiveStore, state: RenderState): string {
  if (!state.connected) return "Ready when you are";
  if (!state.live) return "Interface open · awaiting firmware";
  const age = store.ageSeconds(store.lastStatusAt);
  return `Last status ${age}s ago · ${state.paused ? "scan paused" : "receiving"}`;
}

export function renderApp(input: RenderInput): void {
  const { registry } = input;
  for (const feature of registry.features) feature.renderAlways?.();
  const state = deriveState(input);
  renderPill(state);
  renderSession(state);
  renderButtons(input, state);
  for (const view of registry.views()) if (view.badge) setText(byId(view.badge.id), view.badge.text());
  registry.view(input.currentView())?.render();
  setText(byId("footer-state"), footerText(input.store, state));
  byId("footer-dot").classList.toggle("live", state.live);
}
