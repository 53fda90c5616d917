// The dashboard's threshold alarms: the stored thresholds, the state of each shown widget, and
// what is said when one goes into alarm. Nothing happens until a driver sets a threshold.
import { formatMeasure, formatNumber } from "../protocol/format";
import type { KeyValueStore } from "../kit/local-store";
import type { AlarmAnnouncer, AlarmMessage } from "./alarm-announcer";
import { AlarmMonitor, type AlarmInput, type AlarmLevel, type Crossing } from "./alarm-state";
import { type AlarmPreferences, type Threshold, alarmEditable, loadAlarms, saveAlarms } from "./alarm-thresholds";
import { alarmMapping } from "./alarm-settings";
import type { LiveView } from "./card-model";
import { CATALOGUE_UNITS, type DisplayUnits, toShown } from "../kit/units";
import { catalogueEntry } from "../kit/reading-catalogue";
import { widgetReading } from "./widget-reading";
import { type WidgetSpec, widgetSpec } from "./widget-specs";

export const ALARM_SAVE_FAILED = "Alarm updated, but could not be saved locally.";

export type ThresholdChange = "applied" | "locked";

export interface AlarmHooks {
  showNotice(text: string, error: boolean): void;
  renderApp(): void;
}

function withUnit(x: number, unit: string): string {
  return unit ? `${formatMeasure(x, unit)} ${unit}` : formatNumber(x);
}

// "Engine speed above 600 rpm" / "Now 812 rpm", in the units shown at that moment.
export function alarmMessage(
  spec: WidgetSpec,
  threshold: Threshold,
  crossing: Crossing,
  units: DisplayUnits,
): AlarmMessage {
  const mapping = alarmMapping(spec, units);
  const unit = mapping.unit;
  const bound = crossing.level === "high" ? threshold.high : threshold.low;
  const side = crossing.level === "high" ? "above" : "below";
  return {
    title: `${spec.label} ${side} ${withUnit(toShown(mapping, bound ?? 0), unit)}`,
    body: `Now ${withUnit(toShown(mapping, crossing.value), unit)}.`,
  };
}

export class DashboardAlarms {
  readonly prefs: AlarmPreferences;
  private readonly monitor: AlarmMonitor;

  constructor(
    private readonly store: KeyValueStore,
    private readonly announcer: AlarmAnnouncer,
    private readonly hooks: AlarmHooks,
  ) {
    this.prefs = loadAlarms(store);
    this.monitor = new AlarmMonitor(this.prefs.thresholds);
  }

  threshold(key: string): Threshold | null {
    return this.prefs.thresholds.get(key) ?? null;
  }

  editable(key: string): boolean {
    return alarmEditable(this.prefs, key);
  }

  // Whether any widget has a threshold; without one no reading is looked at.
  get active(): boolean {
    return this.prefs.thresholds.size > 0;
  }

  // Looks at the shown widgets that have a threshold and says each new alarm once.
  check(specs: readonly WidgetSpec[], live: LiveView, units: DisplayUnits): void {
    if (!this.active) return;
    const inputs: AlarmInput[] = [];
    for (const spec of specs) {
      if (!this.prefs.thresholds.has(spec.key)) continue;
      const shown = widgetReading(spec.key, live.find, CATALOGUE_UNITS);
      // A stand-in of another unit (the fuel flow an economy card shows at a standstill) is not
      // the figure the threshold was set for.
      const standIn = shown && shown.key !== spec.key ? catalogueEntry(shown.key) : undefined;
      const reading = standIn && standIn.unit !== spec.unit ? null : shown;
      inputs.push({ key: spec.key, value: reading?.value ?? null, stale: reading === null || live.isStale(reading) });
    }
    for (const crossing of this.monitor.update(inputs)) {
      const spec = widgetSpec(crossing.key) ?? specs.find((s) => s.key === crossing.key);
      const threshold = this.threshold(crossing.key);
      if (spec && threshold) this.announcer.announce(crossing.key, alarmMessage(spec, threshold, crossing, units));
    }
    // A reading back inside its bound takes its alarm off the notice line.
    const noticeKey = this.announcer.noticeKey;
    if (noticeKey !== null && this.monitor.level(noticeKey) === "clear") this.announcer.settled();
  }

  // The crossing a card in alarm names in its meta line: "Above 70 °C", in the units shown.
  note(spec: WidgetSpec, level: AlarmLevel, units: DisplayUnits): string | null {
    const threshold = this.threshold(spec.key);
    const bound = level === "high" ? threshold?.high : level === "low" ? threshold?.low : undefined;
    if (bound === undefined || bound === null) return null;
    const mapping = alarmMapping(spec, units);
    return `${level === "high" ? "Above" : "Below"} ${withUnit(toShown(mapping, bound), mapping.unit)}`;
  }

  // What the card shows: an alarm only while its reading is there and fresh.
  shownLevel(key: string, hasReading: boolean, stale: boolean): AlarmLevel {
    return hasReading && !stale ? this.monitor.level(key) : "clear";
  }

  // Sets or (with null) removes a widget's threshold, in the catalogue unit. A widget whose
  // stored entry could not be read is left as it is.
  setThreshold(key: string, threshold: Threshold | null): ThresholdChange {
    if (!this.editable(key)) return "locked";
    if (threshold) this.prefs.thresholds.set(key, threshold);
    else this.prefs.thresholds.delete(key);
    this.monitor.reset(key);
    if (!saveAlarms(this.store, this.prefs)) this.hooks.showNotice(ALARM_SAVE_FAILED, true);
    this.hooks.renderApp();
    return "applied";
  }
}
