// Live dashboard: widget preferences, the settings dialog, the widget grid and the interface
// health card under it.
import { byId, setText } from "../kit/dom";
import type { AppContext, Feature, FeatureView, ProfileLimits } from "../kit/feature";
import type { KeyValueStore } from "../kit/local-store";
import { formatHex } from "../protocol/format";
import { hasCanErrors } from "../protocol/link-health";
import { AlarmAnnouncer } from "./alarm-announcer";
import { DashboardAlarms } from "./alarms";
import { cardModel, type LiveView } from "./card-model";
import { DashboardGrid } from "./dashboard-grid";
import { drivingMaxima } from "./driving-range";
import { OVERVIEW_MARKUP, SETTINGS_BUTTON_MARKUP, WIDGET_SETTINGS_MARKUP } from "./markup";
import { PreferenceActions } from "./preference-actions";
import { type DashboardPreferences, loadPreferences, selectedSpecs } from "./preferences";
import { ReadingStats } from "./reading-stats";
import { HealthPanel } from "./status-panel";
import { type DisplayUnits, UNIT_KIND_NAMES, unitChoices, unitField } from "../kit/units";
import { WidgetSettings } from "./widget-settings";
import { customSpec, type WidgetSpec } from "./widget-specs";

const GAUGE_ICON = "M3 12a9 9 0 1 1 18 0M12 12l4-4M5 17h14";

export interface DashboardDeps {
  readonly store: KeyValueStore;
  // The active vehicle profile's gauge ceilings, or null when none is active.
  profile(): ProfileLimits | null;
}

export class DashboardFeature implements Feature {
  readonly views: readonly FeatureView[];
  readonly markup = { sidebarTools: SETTINGS_BUTTON_MARKUP, dialogs: WIDGET_SETTINGS_MARKUP };
  // Every reading's lowest, highest and average figure since the live data was emptied.
  readonly consumer = new ReadingStats();
  private readonly prefs: DashboardPreferences;
  private readonly actions: PreferenceActions;
  private alarms: DashboardAlarms | null = null;
  private settings: WidgetSettings | null = null;
  private grid: DashboardGrid | null = null;
  private health: HealthPanel | null = null;

  constructor(
    private readonly ctx: AppContext,
    private readonly deps: DashboardDeps,
  ) {
    this.prefs = loadPreferences(deps.store);
    this.actions = new PreferenceActions(this.prefs, deps.store, {
      showNotice: (text, error) => ctx.showNotice(text, error),
      renderApp: () => ctx.renderNow(this),
    });
    this.views = [
      {
        id: "overview",
        title: "Live dashboard",
        icon: GAUGE_ICON,
        section: "workspace",
        position: 20,
        markup: OVERVIEW_MARKUP,
        render: () => this.render(),
      },
    ];
  }

  attach(): void {
    const ctx = this.ctx;
    const announcer = new AlarmAnnouncer(byId("alarm-announcements"), {
      notify: ctx.desktop ? (title, body) => ctx.backend.sendNotification(title, body) : null,
      showNotice: (text, error) => ctx.showNotice(text, error),
      withdrawNotice: (text) => ctx.withdrawNotice(text),
    });
    const alarms = new DashboardAlarms(this.deps.store, announcer, {
      showNotice: (text, error) => ctx.showNotice(text, error),
      // A new threshold is tried on the readings already there.
      renderApp: () => {
        this.checkAlarms();
        ctx.renderNow(this);
      },
    });
    this.alarms = alarms;
    ctx.store.subscribe((message) => {
      // Alarms follow the readings whichever view is open.
      // A custom reply carries the vehicle's own readings.
      if (message?.type === "value" || message?.type === "custom_reply") this.checkAlarms();
      ctx.requestRender(this);
    });
    const dialog = byId<HTMLDialogElement>("widget-settings");
    const settings = new WidgetSettings(
      {
        dialog,
        choices: byId("widget-choices"),
        close: byId("close-widget-settings"),
        done: byId("done-widgets"),
        reset: byId("reset-widgets"),
      },
      this.actions,
      alarms,
      {
        summary: (key) => {
          const reading = ctx.store.findReading(key);
          return reading ? this.consumer.summary(reading) : null;
        },
        reset: (key) => this.consumer.reset(key),
        resetTrip: () => ctx.store.resetTrip(),
      },
      () => this.customSpecs(),
    );
    this.settings = settings;
    byId("dashboard-settings").addEventListener("click", () => settings.open());
    this.attachUnitRadios(dialog);
  }

  // The active vehicle's own readings as cards.
  private customSpecs(): WidgetSpec[] {
    return (this.deps.profile()?.customReadings ?? []).map(customSpec);
  }

  // Offered to the views that show figures: the units the driver chose.
  units(): DisplayUnits {
    return this.prefs;
  }

  // Offered to the guided-learning panel: shows the widgets of the given keys.
  enable(keys: readonly string[]): void {
    this.actions.enable(keys);
  }

  // Set once from the loaded units; afterwards the radios themselves hold the choice.
  private attachUnitRadios(dialog: HTMLElement): void {
    for (const kind of UNIT_KIND_NAMES) {
      for (const radio of dialog.querySelectorAll<HTMLInputElement>(`input[type="radio"][name="${kind}-unit"]`)) {
        radio.checked = radio.value === this.prefs[unitField(kind)];
        radio.addEventListener("change", () => {
          const unit = unitChoices(kind).find((u) => u === radio.value);
          if (radio.checked && unit) this.actions.setUnit(kind, unit);
          this.settings?.rebuild();
        });
      }
    }
  }

  private liveView(): LiveView {
    const store = this.ctx.store;
    return {
      find: (key) => store.findReading(key),
      isStale: (reading) => store.isStale(reading),
      // A replay paused or played to its end holds its readings, as a paused scan does.
      paused: store.lastStatus?.paused === true || this.ctx.dataSource() === "replay-held",
      replay: this.ctx.dataSource() === "replay",
      ageSeconds: (t) => store.ageSeconds(t),
    };
  }

  // Runs for every value line: without a threshold it stops before building anything.
  private checkAlarms(): void {
    if (!this.alarms?.active) return;
    this.alarms.check(selectedSpecs(this.prefs, this.customSpecs()), this.liveView(), this.prefs);
  }

  private render(): void {
    this.grid ??= new DashboardGrid(byId("dashboard-widgets"));
    const live = this.liveView();
    // Alarms are checked as readings arrive, never here: a render calls no backend.
    const alarms = this.alarms;
    const maxima = drivingMaxima(this.deps.profile());
    const models = selectedSpecs(this.prefs, this.customSpecs()).map((spec) => {
      const model = cardModel(
        spec,
        this.prefs,
        maxima,
        live,
        (has, stale) => alarms?.shownLevel(spec.key, has, stale) ?? "clear",
      );
      // A card in alarm names its crossing where its meta line stands.
      const note = model.alarm === "clear" ? null : alarms?.note(spec, model.alarm, this.prefs);
      return note ? { ...model, meta: `${note} · ${model.meta}` } : model;
    });
    this.grid.render(models, this.prefs);
    this.renderHeadings();
  }

  private renderHeadings(): void {
    const store = this.ctx.store;
    const ecu = store.lastStatus?.ecu;
    // Discovering is what an open link does before the first status names an ECU, unless the
    // scan is paused; without a link nothing is being discovered.
    setText(
      byId("ecu-label"),
      ecu !== undefined && ecu >= 0
        ? `ECU ${formatHex(ecu, 3)} · MODE 01`
        : !this.ctx.showingData()
          ? "NOT CONNECTED"
          : store.lastStatus?.paused === true
            ? "SCAN PAUSED"
            : "DISCOVERING ECUS",
    );
    const live = this.ctx.showingData() && store.statusFresh();
    const canErrors = hasCanErrors(store.lastStatus);
    const replay = this.ctx.dataSource() !== "link";
    // An adapter has no CAN0 switch of its own: its bus errors send the driver to the adapter.
    const check = store.adapterLabel === null ? "CHECK CAN0" : "CHECK ADAPTER";
    setText(byId("health-caption"), replay ? "REPLAY" : live ? (canErrors ? check : "CONNECTED") : "OFFLINE");
    this.health ??= new HealthPanel(byId("health"));
    this.health.render({ store, live, canErrors, linkUp: this.ctx.linkUp() });
  }
}
