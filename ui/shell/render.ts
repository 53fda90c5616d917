// The single full render: every changing text and state of the frame, and the current view.
import { byId, setDisabled, setFlag, setText } from "../kit/dom";
import { hasCanErrors } from "../protocol/link-health";
import type { DataSource, Feature } from "../kit/feature";
import type { LiveStore } from "../protocol/live-store";
import type { LinkView } from "./link";
import type { FeatureRegistry } from "./registry";

// What the render reads from the running shell.
export interface RenderInput {
  readonly store: LiveStore;
  readonly link: LinkView;
  readonly desktop: boolean;
  readonly registry: FeatureRegistry;
  currentView(): string;
  // The recording that stands in for the link, by file name.
  replaying(): string | null;
  dataSource(): DataSource;
}

export interface RenderState {
  source: DataSource;
  showingData: boolean;
  live: boolean;
  paused: boolean;
  canErrors: boolean;
}

export function deriveState(input: RenderInput): RenderState {
  const { store, link } = input;
  const status = store.lastStatus;
  // A replay shows the recorded session as it was.
  const showingData = link.up || input.replaying() !== null;
  const source = input.dataSource();
  return {
    source,
    showingData,
    // A recording played back is never live, however fresh on its own clock.
    live: source === "link" && showingData && store.statusFresh(),
    paused: status?.paused === true,
    canErrors: hasCanErrors(status),
  };
}

export function sessionText({ source, showingData, live, paused, canErrors }: RenderState): string {
  if (source === "replay") return "Replay";
  if (source === "replay-held") return "Replay paused · readings held";
  if (!showingData) return "Waiting for interface";
  if (!live) return "Waiting for firmware";
  if (paused) return "Scan paused";
  if (canErrors) return "CAN errors detected";
  return "Live acquisition";
}

export const PORT_OPEN_PILL = "Port open · waiting for the interface";

// Green only once the link's first hello has come: an open port alone may hold anything.
function pillText(state: RenderState, replaying: string | null, store: LiveStore, greeted: boolean): string {
  if (replaying !== null) return `Replaying ${replaying}`;
  if (!state.showingData) return "Not connected";
  if (!greeted) return PORT_OPEN_PILL;
  // An adapter says which it is and which vehicle bus it found: "ELM327 v1.5 · ISO 15765-4 CAN 11/500".
  return store.adapterLabel ?? "Interface connected";
}

function renderPill(state: RenderState, replaying: string | null, store: LiveStore, greeted: boolean): void {
  const pill = byId("connection-pill");
  setFlag(pill, "online", state.showingData && greeted && replaying === null);
  setFlag(pill, "replaying", replaying !== null);
  setText(pill.querySelector(".pill-text") ?? pill, pillText(state, replaying, store, greeted));
}

function renderSession(state: RenderState): void {
  setText(byId("session-eyebrow"), state.source === "link" ? "LIVE SESSION" : "REPLAY");
  setText(byId("session-text"), sessionText(state));
  setFlag(byId("session-dot"), "live", state.live && !state.paused && !state.canErrors);
}

function renderButtons(input: RenderInput, state: RenderState): void {
  const { link, registry } = input;
  const { up, connecting } = link;
  // The connection controls rest while a recording stands in for the link.
  const replaying = input.replaying() !== null;
  const owned = registry.some((feature) => feature.scan?.ownsScan?.());
  const startBlocked = registry.some((feature) => feature.scan?.blocksStart?.());
  const record = registry.record();
  const recordAvailable = registry.call(() => record?.available() ?? false, false);

  const connect = byId<HTMLButtonElement>("connect");
  setDisabled(connect, connecting || !input.desktop || replaying);
  setText(connect, connecting ? "Connecting…" : up ? "Disconnect" : "Connect interface ↗");
  setDisabled(byId<HTMLButtonElement>("port"), up || connecting || replaying);
  setDisabled(byId<HTMLSelectElement>("link-kind"), up || connecting || replaying);
  // The address a live link went to stays as it was: reconnection goes back there. While a
  // connect starts it stays open, so a refused address can take the focus.
  setDisabled(byId<HTMLInputElement>("wifi-address"), up || replaying);
  setDisabled(byId<HTMLButtonElement>("refresh"), connecting || !input.desktop || replaying);
  setDisabled(byId<HTMLButtonElement>("start"), startBlocked || !up || connecting || owned);
  setDisabled(byId<HTMLButtonElement>("pause"), !up || connecting || state.paused || owned);
  // After a pause, the way back to the active vehicle's live data.
  const resume = byId<HTMLButtonElement>("resume");
  const resumable = up && state.paused && registry.some((feature) => feature.scan?.canResume?.());
  if (resume.hidden === resumable) resume.hidden = !resumable;
  setDisabled(resume, connecting || owned || startBlocked);
  const button = byId<HTMLButtonElement>("record");
  setDisabled(button, !up || !recordAvailable || owned);
  setText(button, registry.call(() => record?.label(), undefined) ?? "Record to file");
  const status = registry.call(() => record?.statusText(), undefined);
  if (status !== undefined) setText(byId("recording-status"), status);
  const progress = byId("record-progress");
  const progressText = registry.call(() => record?.progressText?.() ?? "", "");
  setText(progress, progressText);
  setHidden(progress, progressText === "");
  setHidden(byId("show-saved"), registry.call(() => record?.savedFile?.() ?? null, null) === null);
}

// Written only when it changes, as a frame that changes nothing writes nothing.
function setHidden(element: HTMLElement, hidden: boolean): void {
  if (element.hidden !== hidden) element.hidden = hidden;
}

function footerText(store: LiveStore, state: RenderState): string {
  if (state.source !== "link") return state.source === "replay" ? "Replaying a recording" : "Replay paused";
  if (!state.showingData) return "Ready when you are";
  if (!state.live) return "Interface open · awaiting firmware";
  const age = store.ageSeconds(store.lastStatusAt);
  return `Last status ${age}s ago · ${state.paused ? "scan paused" : "receiving"}`;
}

// When what a render drew changes with time alone (see `LiveStore.takeClockHorizon`): the frame,
// and the current view when it was drawn (null when it was not).
export interface ClockHorizons {
  readonly frame: number;
  readonly view: number | null;
}

// The frame, and the parts of the features in `parts`: whatever they draw outside their views,
// and the current view if it is theirs.
export function renderApp(input: RenderInput, parts: ReadonlySet<Feature>): ClockHorizons {
  const { registry, store } = input;
  // Time read outside a render (a consumer, a handler) says nothing about what is shown.
  store.takeClockHorizon();
  for (const feature of registry.features) {
    if (parts.has(feature)) registry.call(() => feature.renderAlways?.(), undefined);
  }
  const state = deriveState(input);
  renderPill(state, input.replaying(), store, input.link.greeted);
  renderSession(state);
  renderButtons(input, state);
  for (const view of registry.views()) {
    const badge = view.badge;
    if (badge)
      setText(
        byId(badge.id),
        registry.call(() => badge.text(), ""),
      );
  }
  const current = input.currentView();
  const owner = registry.owner(current);
  let frame = store.takeClockHorizon();
  let view: number | null = null;
  if (owner && parts.has(owner)) {
    registry.call(() => registry.view(current)?.render(), undefined);
    view = store.takeClockHorizon();
  }
  setText(byId("footer-state"), footerText(store, state));
  setFlag(byId("footer-dot"), "live", state.live);
  frame = Math.min(frame, store.takeClockHorizon());
  return { frame, view };
}
