// Changes to the dashboard preferences: each applies at once and is saved; a failed save is
// announced and the change kept for the run.
import { DEFAULT_KEYS, allowsStyle, isWidgetKey, isWidgetSize, widgetSpec } from "./widget-specs";
import {
  forgetChoices,
  saveSelection,
  saveSizes,
  saveStyles,
  saveUnit,
  type DashboardPreferences,
  type PreferenceStore,
} from "./preferences";
import { UNIT_KINDS, type UnitField, type UnitKind, type UnitOf, unitField } from "../kit/units";

export const SAVE_FAILED = {
  selection: "Dashboard updated, but settings could not be saved on this device.",
  style: "Widget style updated, but could not be saved locally.",
  size: "Widget size updated, but could not be saved locally.",
} as const;

export function unitSaveFailed(kind: UnitKind): string {
  return `${UNIT_KINDS[kind].title} units updated, but the preference could not be saved.`;
}

export interface PreferenceHooks {
  showNotice(text: string, error?: boolean): void;
  renderApp(): void;
}

export class PreferenceActions {
  constructor(
    readonly prefs: DashboardPreferences,
    private readonly store: PreferenceStore,
    private readonly hooks: PreferenceHooks,
  ) {}

  private saved(ok: boolean, failure: string): void {
    if (!ok) this.hooks.showNotice(failure, true);
  }

  saveSelection(): void {
    this.saved(saveSelection(this.store, this.prefs), SAVE_FAILED.selection);
    this.hooks.renderApp();
  }

  setSelected(key: string, selected: boolean): void {
    if (!isWidgetKey(key)) return;
    if (selected) this.prefs.selected.add(key);
    else this.prefs.selected.delete(key);
    this.saveSelection();
  }

  // The guided-learning hook: adds the widget keys among `keys`, ignores the rest.
  enable(keys: readonly string[]): void {
    for (const key of keys) if (isWidgetKey(key)) this.prefs.selected.add(key);
    this.saveSelection();
  }

  setUnit<K extends UnitKind>(kind: K, unit: UnitOf<K>): void {
    const chosen: Record<UnitField, string> = this.prefs;
    chosen[unitField(kind)] = unit;
    this.saved(saveUnit(this.store, this.prefs, kind), unitSaveFailed(kind));
    this.hooks.renderApp();
  }

  // Returns false, changing nothing, when the style is not one this widget may take.
  chooseStyle(key: string, style: string): boolean {
    const spec = widgetSpec(key);
    if (!spec || !allowsStyle(spec, style)) return false;
    this.prefs.styles.set(key, style);
    this.saved(saveStyles(this.store, this.prefs), SAVE_FAILED.style);
    this.hooks.renderApp();
    return true;
  }

  chooseSize(key: string, size: string): boolean {
    if (!isWidgetKey(key) || !isWidgetSize(size)) return false;
    this.prefs.sizes.set(key, size);
    this.saved(saveSizes(this.store, this.prefs), SAVE_FAILED.size);
    this.hooks.renderApp();
    return true;
  }

  // Units are left as they are.
  restoreDefaults(): void {
    this.prefs.selected = new Set(DEFAULT_KEYS);
    this.prefs.styles.clear();
    this.prefs.sizes.clear();
    forgetChoices(this.store);
  }
}
