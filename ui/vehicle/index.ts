// Vehicle discovery and profiles as a feature of the window: the setup view, its banner, its
// device-message consumer and the hooks the connection bar, the dashboard and recording use.
import type { AppContext, Feature, FeatureView } from "../kit/feature";
import type { KeyValueStore } from "../kit/local-store";
import { profileFuel, type VehicleProfile } from "./profile";
import { BANNER_MARKUP, SETUP_VIEW_MARKUP } from "./setup-markup";
import { VehicleSetupView } from "./setup-view";
import type { CreateVehicleCloud } from "../kit/vehicle-catalog";

const VEHICLE_ICON = "m5 9 2-5h10l2 5M3 10h18v9H3zM6 14h2m8 0h2";

export interface VehicleDeps {
  // The local store that holds the saved profiles.
  readonly store: KeyValueStore;
  // The account card and the catalog block inside the setup view.
  readonly cloud?: CreateVehicleCloud<VehicleProfile>;
  // The VIN the vehicle reported and that passed its checks, offered when a profile is saved.
  readonly vin?: () => string | null;
}

export class VehicleFeature implements Feature {
  readonly setup: VehicleSetupView;
  readonly views: readonly FeatureView[];
  readonly markup = { banner: BANNER_MARKUP };
  readonly consumer: VehicleSetupView;
  readonly link = {
    interrupted: (reason: string) => this.setup.interrupted(reason),
    greeted: () => void this.setup.greeted(),
    linkLost: () => this.setup.linkLost(),
  };
  // A discovery owns the scan: Start, Pause and Record wait for it. Start also waits while a
  // chosen vehicle is being armed.
  readonly scan = {
    ownsScan: () => this.setup.running(),
    blocksStart: () => this.setup.holdsScan(),
    canResume: () => this.setup.active !== null,
    resume: () => this.setup.resume(),
  };

  // The live store computes with the active profile's fuel and custom readings.
  readonly activeVehicle = {
    fuel: () => profileFuel(this.profile()),
    customReadings: () => this.profile()?.customReadings ?? [],
  };

  constructor(ctx: AppContext, deps: VehicleDeps) {
    this.setup = new VehicleSetupView({
      clock: ctx.clock,
      store: deps.store,
      linkUp: () => ctx.linkUp(),
      // The interface's scan is paused (by Pause, or by a recording's stop).
      paused: () => ctx.linkUp() && ctx.store.lastStatus?.paused === true,
      send: (command) => ctx.send(command),
      clearLive: () => ctx.store.clearLive(),
      navigate: (view) => ctx.navigate(view),
      showNotice: (text, error) => ctx.showNotice(text, error),
      changed: () => ctx.requestRender(this),
      adapter: () => {
        const label = ctx.linkUp() ? ctx.store.adapterLabel : null;
        return label === null ? null : { device: label.split(" · ")[0]!, protocol: ctx.store.adapterProtocol };
      },
      saveText: async (name, text) => {
        const chosen = await ctx.backend.chooseExportFile(name, "custom-readings");
        if (chosen === null) return null;
        await ctx.backend.saveFile(chosen.token, text, "utf8");
        return chosen.path;
      },
      ...(deps.cloud ? { cloud: deps.cloud } : {}),
      ...(deps.vin ? { vin: deps.vin } : {}),
    });
    this.consumer = this.setup;
    this.views = [
      {
        id: "vehicle",
        title: "Vehicle setup",
        icon: VEHICLE_ICON,
        section: "workspace",
        position: 50,
        markup: SETUP_VIEW_MARKUP,
        render: () => this.setup.render(),
        // The progress clock of a running discovery.
        followsClock: () => this.setup.running(),
      },
    ];
  }

  attach(): void {
    this.setup.attach();
  }

  // Vehicle setup while no vehicle is saved (or the saved list cannot be read); otherwise the
  // choice is left to the others, which open the dashboard.
  initialView(): string | null {
    return this.setup.initialView() === "vehicle" ? "vehicle" : null;
  }

  renderAlways(): void {
    this.setup.renderAlways();
  }

  // Offered to the learning panel and recording: a discovery is waiting or collecting.
  running(): boolean {
    return this.setup.running();
  }

  // Offered to the dashboard (gauge ceilings) and the learning panel.
  profile(): VehicleProfile | null {
    return this.setup.profile();
  }

  // Offered to recording: arms the active profile before RECORD goes out.
  armActive(): Promise<void> {
    return this.setup.armActive();
  }
}
