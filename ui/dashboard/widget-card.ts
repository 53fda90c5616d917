// One dashboard card: heading with the state badge, the instrument, and the meta line.
import type { CardModel } from "./card-model";
import type { DisplayUnits } from "../kit/units";
import { html, setAttr, setFlag, setText } from "../kit/dom";
import { BarMeter } from "./instruments/bar-meter";
import { DigitalReadout } from "./instruments/digital-readout";
import { NeedleDial } from "./instruments/needle-dial";
import { RaceGauge, type DrivingKey } from "./instruments/race-gauge";

const ACCENT = "var(--accent)";
const ALARM = "var(--error-text)";

interface Body {
  update(model: CardModel, units: DisplayUnits): void;
}

// A card at most 130 px high (one grid row at every breakpoint) drops its secondary details.
export function isCompact(model: CardModel): boolean {
  return model.rows === 1;
}

// Cards are rebuilt only when what they are made of changes; otherwise they are updated in place.
export function cardShape(model: CardModel): string {
  return `${model.spec.key}|${model.style}|${model.size}`;
}

function digitalBody(parent: HTMLElement): Body {
  const readout = new DigitalReadout();
  parent.appendChild(readout.element);
  return { update: (m) => readout.update(m.reading?.value ?? null, m.unitLabel, m.spec.key) };
}

function barBody(parent: HTMLElement): Body {
  const readout = new DigitalReadout();
  const bar = new BarMeter();
  parent.append(readout.element, bar.element);
  return {
    update: (m) => {
      const value = m.reading?.value ?? null;
      readout.update(value, m.unitLabel);
      bar.update({
        label: m.spec.label,
        low: m.displayRange.low,
        high: m.displayRange.high,
        unitLabel: m.unitLabel,
        fraction: m.fraction,
        value,
      });
    },
  };
}

function raceGaugeBody(parent: HTMLElement, key: DrivingKey, compact: boolean): Body {
  const gauge = new RaceGauge(key, compact);
  parent.appendChild(gauge.element);
  return {
    update: (m) =>
      gauge.update({
        label: m.spec.label,
        max: m.range.high,
        unitLabel: m.unitLabel,
        colour: m.alarm === "clear" ? ACCENT : ALARM,
        value: m.reading?.value ?? null,
        stale: m.stale,
        paused: m.paused,
        replay: m.replay,
      }),
  };
}

function needleDialBody(parent: HTMLElement, key: string): Body {
  const dial = new NeedleDial(key);
  parent.appendChild(dial.element);
  return {
    update: (m, units) =>
      dial.update({
        key: m.spec.key,
        label: m.spec.label,
        low: m.range.low,
        high: m.range.high,
        specUnit: m.spec.unit,
        tickLabels: m.tickLabels,
        units,
        value: m.reading?.value ?? null,
        stale: m.stale,
      }),
  };
}

function buildBody(model: CardModel, parent: HTMLElement): Body {
  const key = model.spec.key;
  if (model.style === "bar") return barBody(parent);
  if (model.style === "digital") return digitalBody(parent);
  if (key === "rpm" || key === "speed") return raceGaugeBody(parent, key, isCompact(model));
  return needleDialBody(parent, key);
}

export class WidgetCard {
  readonly element: HTMLElement;
  readonly shape: string;
  private readonly badge: HTMLElement;
  private readonly body: HTMLElement;
  private readonly meta: HTMLElement;
  private readonly instrument: Body;

  constructor(model: CardModel) {
    this.shape = cardShape(model);
    const card = html("article", "widget-card");
    card.dataset.key = model.spec.key;
    card.dataset.style = model.style;
    card.dataset.size = model.size;
    card.dataset.cols = String(model.cols);
    card.dataset.rows = String(model.rows);
    setFlag(card, "driving-card", model.driving);
    setFlag(card, "compact", isCompact(model));
    const head = html("header", "widget-head", card);
    html("h3", "widget-label", head, model.spec.label);
    this.badge = html("span", "widget-badge", head);
    this.body = html("div", `widget-body style-${model.style}`, card);
    this.meta = html("p", "widget-meta", card);
    this.instrument = buildBody(model, this.body);
    this.element = card;
  }

  update(model: CardModel, units: DisplayUnits): void {
    setText(this.badge, model.badge.text);
    setAttr(this.badge, "class", `widget-badge tone-${model.badge.tone}`);
    setFlag(this.element, "in-alarm", model.alarm !== "clear");
    setFlag(this.body, "is-stale", model.stale);
    setText(this.meta, model.meta);
    this.instrument.update(model, units);
  }
}
