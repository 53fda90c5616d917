// Live dashboard: widget preferences, the settings dialog and the widget grid.
import type { AppContext } from "../shell/context";
import { byId } from "../shell/dom";
import { cardModel, type LiveView } from "./card-model";
import { DashboardGrid } from "./dashboard-grid";
import { drivingMaxima } from "./driving-range";
import { localStore } from "./local-store";
import { PreferenceActions } from "./preference-actions";
import { defaultPreferences, loadPreferences, selectedSpecs } from "./preferences";
import type { TemperatureUnit } from "./units";
import { WidgetSettings } from "./widget-settings";

let prefs = defaultPreferences();
let actions: PreferenceActions | null = null;
let grid: DashboardGrid | null = null;

export function loadDashboardPreferences(): void {
  prefs = loadPreferences(localStore);
  actions = null;
}

function actionsFor(ctx: AppContext): PreferenceActions {
  actions ??= new PreferenceActions(prefs, localStore, {
    showNotice: (text, error) => ctx.showNotice(text, error),
    renderApp: () => ctx.renderApp(),
  });
  return actions;
}

// Set once from the loaded units; afterwards the radios themselves hold the choice.
function attachUnitRadios(dialog: HTMLElement, ctx: AppContext): void {
  for (const radio of dialog.querySelectorAll<HTMLInputElement>('input[type="radio"]')) {
    if (radio.name === "speed-unit") {
      radio.checked = radio.value === prefs.speedUnit;
      radio.addEventListener("change", () => {
        if (radio.checked) actionsFor(ctx).setSpeedUnit(radio.value === "mph" ? "mph" : "km/h");
      });
    } else if (radio.name === "temperature-unit") {
      radio.checked = radio.value === prefs.temperatureUnit;
      radio.addEventListener("change", () => {
        const unit: TemperatureUnit = radio.value === "°F" ? "°F" : "°C";
        if (radio.checked) actionsFor(ctx).setTemperatureUnit(unit);
      });
    }
  }
}

export function attachDashboardHandlers(ctx: AppContext): void {
  const dialog = byId<HTMLDialogElement>("widget-settings");
  const settings = new WidgetSettings(
    {
      dialog,
      choices: byId("widget-choices"),
      close: byId("close-widget-settings"),
      done: byId("done-widgets"),
      reset: byId("reset-widgets"),
    },
    actionsFor(ctx),
  );
  byId("dashboard-settings").addEventListener("click", () => settings.open());
  attachUnitRadios(dialog, ctx);
}

// The guided-learning panel's `enable` hook.
export function enableWidgets(ctx: AppContext, keys: readonly string[]): void {
  actionsFor(ctx).enable(keys);
}


export function renderDashboard(ctx: AppContext): void {
  const container = byId("dashboard-widgets");
  if (grid?.container !== container) grid = new DashboardGrid(container);
  const store = ctx.store;
  const live: LiveView = {
    find: (key) => store.findReading(key),
    isStale: (reading) => store.isStale(reading),
    paused: store.lastStatus?.paused === true,
    ageSeconds: (t) => store.ageSeconds(t),
  };
  const maxima = drivingMaxima(ctx.profile());
  const models = selectedSpecs(prefs).map((spec) => cardModel(spec, prefs, maxima, live));
  grid.render(models, prefs.temperatureUnit);
}
