// The modal widget-settings dialog: one choice per widget, unit radios and the footer.
import { WIDGET_SPECS, SIZES, STYLE_NAMES, STYLE_ORDER, type WidgetSpec, widgetSpec } from "./widget-specs";
import { html } from "../kit/dom";
import type { PreferenceActions } from "./preference-actions";
import { effectiveSize, effectiveStyle, type DashboardPreferences } from "./preferences";
import { type AlarmField, alarmGroup, changedThreshold, isAlarmField } from "./alarm-settings";
import type { DashboardAlarms } from "./alarms";
import { figuresGroup, isFiguresAction } from "./figures-settings";
import type { ReadingSummary } from "./reading-stats";

type OptionKind = "style" | "size";

// The figures of the readings the cards show, and their resets.
export interface CardFigures {
  summary(key: string): ReadingSummary | null;
  reset(key: string): void;
  resetTrip(): void;
}

export interface SettingsElements {
  readonly dialog: HTMLDialogElement;
  readonly choices: HTMLElement;
  readonly close: HTMLElement;
  readonly done: HTMLElement;
  readonly reset: HTMLElement;
}

function optionButton(
  parent: HTMLElement,
  kind: OptionKind,
  value: string,
  text: string,
  pressed: boolean,
  disabled: boolean,
): void {
  const button = html("button", "choice-option", parent, text);
  button.type = "button";
  button.dataset.kind = kind;
  button.dataset.value = value;
  button.setAttribute("aria-pressed", String(pressed));
  button.disabled = disabled;
}

function choice(
  spec: WidgetSpec,
  prefs: DashboardPreferences,
  alarms: DashboardAlarms,
  figures: CardFigures,
  problem: string,
): HTMLElement {
  const selected = prefs.selected.has(spec.key);
  const item = html("div", selected ? "widget-choice selected" : "widget-choice");
  item.dataset.key = spec.key;

  const label = html("label", "choice-check", item);
  const box = html("input", "", label);
  box.type = "checkbox";
  box.value = spec.key;
  box.checked = selected;
  const text = html("span", "choice-text", label);
  html("span", "choice-label", text, spec.label);
  html("small", "choice-note", text, spec.note || "Live readings when supported");

  const styles = html("div", "choice-group choice-styles", item);
  styles.setAttribute("role", "group");
  styles.setAttribute("aria-label", `${spec.label} style`);
  const style = effectiveStyle(prefs, spec);
  for (const option of STYLE_ORDER) {
    if (!spec.styles.includes(option)) continue;
    optionButton(styles, "style", option, STYLE_NAMES[option], option === style, !selected);
  }

  const sizes = html("div", "choice-group choice-sizes", item);
  sizes.setAttribute("role", "group");
  sizes.setAttribute("aria-label", `${spec.label} size`);
  html("span", "choice-caption", sizes, "Size · columns × rows");
  const size = effectiveSize(prefs, spec);
  for (const option of SIZES) {
    optionButton(sizes, "size", option, option.replace("x", "×"), option === size, !selected);
  }
  // Alarms and figures follow only the widgets on the dashboard, so only those offer them.
  if (selected) {
    item.append(
      figuresGroup(spec, figures.summary(spec.key), prefs),
      alarmGroup(spec, prefs, {
        threshold: alarms.threshold(spec.key),
        editable: alarms.editable(spec.key),
        allLocked: !alarms.prefs.writable,
        problem,
      }),
    );
  }
  return item;
}

// A click on the dialog element itself outside its box is a click on the backdrop.
export function isBackdropClick(dialog: Element, event: MouseEvent): boolean {
  if (event.target !== dialog) return false;
  const box = dialog.getBoundingClientRect();
  const inside =
    event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
  return !inside;
}

export class WidgetSettings {
  // The widget whose last alarm entry was refused, and why.
  private problem: { key: string; text: string } | null = null;

  constructor(
    private readonly elements: SettingsElements,
    private readonly actions: PreferenceActions,
    private readonly alarms: DashboardAlarms,
    private readonly figures: CardFigures,
    // The active vehicle's own readings, listed after the catalogue's.
    private readonly custom: () => readonly WidgetSpec[] = () => [],
  ) {
    const { dialog, choices, close, done, reset } = elements;
    choices.addEventListener("change", (event) => this.onChange(event));
    choices.addEventListener("click", (event) => this.onOption(event));
    close.addEventListener("click", () => this.close());
    done.addEventListener("click", () => this.close());
    reset.addEventListener("click", () => {
      this.actions.restoreDefaults();
      this.rebuild();
      this.actions.saveSelection();
    });
    dialog.addEventListener("click", (event) => {
      if (isBackdropClick(dialog, event)) this.close();
    });
  }

  open(): void {
    this.rebuild();
    if (!this.elements.dialog.open) this.elements.dialog.showModal();
  }

  close(): void {
    if (this.elements.dialog.open) this.elements.dialog.close();
  }

  // The list keeps its scroll position across a rebuild.
  rebuild(): void {
    const prefs = this.actions.prefs;
    const list = this.elements.choices;
    const scrolled = list.scrollTop;
    const problem = (key: string) => (this.problem?.key === key ? this.problem.text : "");
    list.replaceChildren(
      ...[...WIDGET_SPECS, ...this.custom()].map((spec) =>
        choice(spec, prefs, this.alarms, this.figures, problem(spec.key)),
      ),
    );
    list.scrollTop = scrolled;
  }

  private onChange(event: Event): void {
    const box = event.target;
    if (!(box instanceof HTMLInputElement)) return;
    if (isAlarmField(box.dataset.field)) {
      this.onAlarm(box, box.dataset.field);
      return;
    }
    if (box.type !== "checkbox") return;
    this.actions.setSelected(box.value, box.checked);
    this.rebuild();
    this.refocus((el) => el instanceof HTMLInputElement && el.value === box.value, "input");
  }

  private onAlarm(input: HTMLInputElement, field: AlarmField): void {
    const key = input.closest<HTMLElement>(".widget-choice")?.dataset.key;
    const spec = key ? (widgetSpec(key) ?? this.custom().find((s) => s.key === key)) : undefined;
    if (!key || !spec) return;
    const entry = changedThreshold(spec, this.actions.prefs, this.alarms.threshold(key), field, input.value);
    if (entry.kind === "refused") this.problem = { key, text: entry.problem };
    else {
      this.problem = null;
      this.alarms.setThreshold(key, entry.threshold);
    }
    this.rebuild();
    this.refocus(
      (el) => el.closest<HTMLElement>(".widget-choice")?.dataset.key === key && el.dataset.field === field,
      ".alarm-input",
    );
  }

  // The rebuilt list has a new control in the same place; keyboard users stay where they were.
  private refocus(same: (el: HTMLElement) => boolean, selector: string): void {
    for (const el of this.elements.choices.querySelectorAll<HTMLElement>(selector)) {
      if (same(el)) {
        el.focus();
        return;
      }
    }
  }

  private onFigures(button: HTMLButtonElement, key: string): void {
    const action = button.dataset.action;
    if (!isFiguresAction(action)) return;
    if (action === "reset-trip") this.figures.resetTrip();
    else this.figures.reset(key);
    this.rebuild();
    this.refocus(
      (el) => el.closest<HTMLElement>(".widget-choice")?.dataset.key === key && el.dataset.action === action,
      ".choice-option",
    );
  }

  private onOption(event: Event): void {
    const target = event.target;
    const button = target instanceof Element ? target.closest<HTMLButtonElement>("button.choice-option") : null;
    const key = button?.closest<HTMLElement>(".widget-choice")?.dataset.key;
    const kind = button?.dataset.kind;
    const value = button?.dataset.value;
    if (button && key && button.dataset.action) {
      this.onFigures(button, key);
      return;
    }
    if (!button || button.disabled || !key || !value) return;
    const applied = kind === "style" ? this.actions.chooseStyle(key, value) : this.actions.chooseSize(key, value);
    if (!applied) return;
    this.rebuild();
    this.refocus(
      (el) =>
        el.closest<HTMLElement>(".widget-choice")?.dataset.key === key &&
        el.dataset.kind === kind &&
        el.dataset.value === value,
      ".choice-option",
    );
  }
}
