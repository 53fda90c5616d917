// The composition root: the only module that names the features. It creates each with the
// context, hands it what other features offer, and starts the shell. The order matters: later
// steps find what earlier ones create.
import { CloudPanels } from "../cloud/cloud-panels";
import { DashboardFeature } from "../dashboard/index";
import { Diagnosis } from "../diagnostics/diagnosis";
import { DiagnosticsFeature } from "../diagnostics/index";
import { InspectFeature } from "../inspect/index";
import { type Clock, systemClock } from "../kit/clock";
import { byId } from "../kit/dom";
import { failureText } from "../kit/failure";
import type { Feature } from "../kit/feature";
import { browserStore, type KeyValueStore } from "../kit/local-store";
import { RecordingFeature } from "../recording/index";
import { TrendsFeature } from "../trends/index";
import { ReplayFeature } from "../replay/index";
import { VehicleFeature } from "../vehicle/index";
import { LearningFeature } from "../vehicle/learning/learning-feature";
import { isValidProfile, type VehicleProfile } from "../vehicle/profile";
import { attachConnectionBar, droppedLinesText, handleSerialEvent, refreshPorts } from "./connection-bar";
import { cloudSettings, invoke, isDesktopHost, listen } from "./host";
import { handleAdapterSeen } from "./adapter-offer";
import { attachLinkKind } from "./port-kinds";
import { attachReconnect } from "./reconnect-link";
import { type HostApi, Shell } from "./shell";
import { initSidebar } from "./sidebar";
import { writeSkeleton } from "./skeleton";

export const PREVIEW_NOTICE =
  "Open ZelkOBD as a desktop app to access serial ports. This browser preview shows the interface only.";

const desktopHost: HostApi = { invoke, listen };

export interface Features {
  readonly vehicle: VehicleFeature;
  readonly dashboard: DashboardFeature;
  readonly inspect: InspectFeature;
  readonly recording: RecordingFeature;
  readonly learning: LearningFeature;
  readonly trends: TrendsFeature;
  readonly replay: ReplayFeature;
  readonly diagnostics: DiagnosticsFeature;
}

// Every feature, created with the context, each after what it is handed; `list` is their
// registration order, which is also the order in which they see device messages: recording's
// collector, then vehicle setup (and its discovery), then the learning panel, then the trends'
// history.
export function createFeatures(ctx: Shell, store: KeyValueStore): Features & { list: Feature[] } {
  // What the diagnostic reads found: the diagnostics view draws it, the vehicle setup offers its VIN.
  const diagnosis = new Diagnosis();
  const vehicle = new VehicleFeature(ctx, {
    store,
    cloud: (hooks) =>
      new CloudPanels<VehicleProfile>({
        secrets: ctx.backend,
        settings: cloudSettings(),
        clock: ctx.clock,
        view: hooks,
        isValidProfile,
      }),
    vin: () => diagnosis.checkedVin(),
  });
  const dashboard = new DashboardFeature(ctx, { store, profile: () => vehicle.profile() });
  // The dashboard's unit choices apply wherever a figure is shown.
  const inspect = new InspectFeature(ctx, () => dashboard.units());
  const trends = new TrendsFeature(ctx, { units: () => dashboard.units() });
  const recording = new RecordingFeature(ctx, {
    armActive: () => vehicle.armActive(),
    vehicleName: () => vehicle.profile()?.name ?? null,
  });
  // At the end of the vehicle setup view; renders and receives messages after it.
  const learning = new LearningFeature({
    clock: ctx.clock,
    store,
    profile: () => vehicle.profile(),
    linkUp: () => ctx.linkUp(),
    running: () => vehicle.running(),
    recording: () => recording.recorder.recording(),
    send: (command) => ctx.send(command),
    enable: (keys) => dashboard.enable(keys),
    container: () => byId("vehicle"),
    requestRender: () => ctx.requestRender(learning),
  });
  const replay = new ReplayFeature(ctx, {
    replayStarted: () => ctx.link.takeOver("replay"),
    writingFile: () => recording.recorder.writingFile(),
    trashed: (name) => recording.recorder.forgetFile(name),
  });
  const diagnostics = new DiagnosticsFeature(ctx, {
    diagnosis,
    recording: () => recording.recorder.recording(),
    discovering: () => vehicle.running(),
    vehicleName: () => vehicle.profile()?.name ?? null,
  });
  // A link that comes back polls the active profile again through the vehicle's own arming.
  attachReconnect(ctx, store, { armActive: () => vehicle.armActive() });
  // They show what the vehicle and recording offer them: the profile, a running discovery, a
  // running recording. The learning panel also sits inside the vehicle view.
  ctx.renderAlongside(vehicle, [dashboard, learning]);
  ctx.renderAlongside(recording, [learning]);
  // The recordings list shows which file is being recorded to.
  ctx.renderAlongside(recording, [replay]);
  // The setup view offers the VIN a read found.
  ctx.renderAlongside(diagnostics, [vehicle]);
  return {
    vehicle,
    dashboard,
    inspect,
    recording,
    learning,
    trends,
    replay,
    diagnostics,
    list: [recording, vehicle, dashboard, inspect, learning, trends, replay, diagnostics],
  };
}

export interface StartOptions {
  readonly host?: HostApi;
  readonly desktop?: boolean;
  readonly clock?: Clock;
  readonly store?: KeyValueStore;
  // The features to register; the real ones unless a test adds its own.
  readonly features?: (shell: Shell, store: KeyValueStore) => readonly Feature[];
}

async function setUpHost(shell: Shell): Promise<void> {
  const { registry } = shell;
  if (!shell.desktop) {
    registry.each((feature) => feature.enterPreview?.());
    shell.showNotice(PREVIEW_NOTICE);
    return;
  }
  try {
    await registry.eachAsync((feature) => feature.connectHost?.());
    await shell.listen("serial-event", (payload) => handleSerialEvent(shell, payload));
    await shell.listen("serial-events-dropped", (payload) => {
      const text = droppedLinesText(payload);
      if (text) shell.showNotice(text, true);
    });
    // Each feature writes what it still holds; one that fails keeps none of the others from theirs.
    await shell.listen("adapter-seen", (payload) => handleAdapterSeen(shell, payload));
    await shell.listen("window-closing", () => registry.each((feature) => feature.closing?.()));
    await refreshPorts(shell);
  } catch (failure) {
    shell.showNotice(failureText(failure), true);
  }
}

// The shell with its features registered and attached, not yet started.
export function assembleApp(root: HTMLElement, options: StartOptions = {}): Shell {
  const store = options.store ?? browserStore;
  writeSkeleton(root);
  const shell = new Shell(
    options.host ?? desktopHost,
    options.desktop ?? isDesktopHost(),
    options.clock ?? systemClock,
    store,
  );
  const features = options.features ?? ((ctx, s) => createFeatures(ctx, s).list);
  for (const feature of features(shell, store)) shell.register(feature);
  initSidebar(store);
  attachConnectionBar(shell, store);
  attachLinkKind(shell.portKinds, shell.picker, (text) => shell.showNotice(text, true));
  shell.registry.each((feature) => feature.attach?.());
  return shell;
}

export function startApp(root: HTMLElement | null, options: StartOptions = {}): Shell | null {
  if (!root) return null;
  const shell = assembleApp(root, options);
  shell.navigate(shell.registry.initialView());
  shell.startRenderTimer();
  document.addEventListener("visibilitychange", () => shell.pageVisibilityChanged());
  // A window that starts minimised says so at once.
  if (shell.pageHidden()) shell.pageVisibilityChanged();
  void setUpHost(shell);
  return shell;
}
