// A widget's figures in the settings dialog: how a computed reading is worked out and what it
// assumes, its lowest, highest and average figure since connecting, and the resets.
import { html } from "../kit/dom";
import { isTripKey } from "../protocol/derived-readings";
import { formatMeasure } from "../protocol/format";
import type { ReadingSummary } from "./reading-stats";
import { type DisplayUnits, toShown, unitMapping } from "../kit/units";
import type { WidgetSpec } from "./widget-specs";

export type FiguresAction = "reset-figures" | "reset-trip";

export function isFiguresAction(value: unknown): value is FiguresAction {
  return value === "reset-figures" || value === "reset-trip";
}

function actionButton(parent: HTMLElement, action: FiguresAction, text: string, label: string): void {
  const button = html("button", "choice-option", parent, text);
  button.type = "button";
  button.dataset.action = action;
  button.setAttribute("aria-label", label);
}

export function summaryText(summary: ReadingSummary | null, spec: WidgetSpec, units: DisplayUnits): string {
  if (!summary) return "No figures since connecting";
  const mapping = unitMapping(spec.unit, units);
  // At the precision the card shows: a tenth of a revolution is noise here too.
  const shown = (x: number) => formatMeasure(toShown(mapping, x), mapping.unit);
  const unit = mapping.unit ? ` ${mapping.unit}` : "";
  // A reciprocal unit (mpg against L/100 km) turns lowest and highest round.
  const [low, high] = [shown(summary.min), shown(summary.max)];
  const [min, max] = toShown(mapping, summary.min) <= toShown(mapping, summary.max) ? [low, high] : [high, low];
  return `Lowest ${min} · highest ${max} · average ${shown(summary.average)}${unit}`;
}

export function figuresGroup(spec: WidgetSpec, summary: ReadingSummary | null, units: DisplayUnits): HTMLElement {
  const group = html("div", "choice-group choice-figures");
  group.setAttribute("role", "group");
  group.setAttribute("aria-label", `${spec.label} figures`);
  html("span", "choice-caption", group, "Since connecting");
  html("small", "figures-summary", group, summaryText(summary, spec, units));
  actionButton(group, "reset-figures", "Reset", `Reset ${spec.label} figures`);
  if (isTripKey(spec.key)) actionButton(group, "reset-trip", "Reset trip", "Reset the trip");
  if (spec.formula) html("small", "figures-note", group, spec.formula);
  if (spec.limits) html("small", "figures-note", group, spec.limits);
  return group;
}
