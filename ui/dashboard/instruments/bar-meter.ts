// The bar meter under a card's reading line.
import { formatNumber } from "../../protocol/format";
import { html, round2, setStyle, setText } from "../../kit/dom";
import { speakMeter } from "./instrument-frame";

export interface BarMeterModel {
  readonly label: string;
  // Bounds in display units.
  readonly low: number;
  readonly high: number;
  readonly unitLabel: string;
  readonly fraction: number;
  readonly value: number | null;
}

export class BarMeter {
  readonly element: HTMLElement;
  private readonly fill: HTMLElement;
  private readonly low: HTMLElement;
  private readonly high: HTMLElement;

  constructor() {
    this.element = html("div", "bar-meter");
    this.element.setAttribute("role", "meter");
    const track = html("div", "bar-track", this.element);
    this.fill = html("div", "bar-fill", track);
    const scale = html("div", "bar-scale", this.element);
    scale.setAttribute("aria-hidden", "true");
    this.low = html("span", "", scale);
    this.high = html("span", "", scale);
  }

  update(model: BarMeterModel): void {
    setStyle(this.fill, "width", `${round2(model.fraction * 100)}%`);
    setText(this.low, formatNumber(model.low));
    setText(this.high, `${formatNumber(model.high)} ${model.unitLabel}`.trim());
    speakMeter(this.element, model.label, model, model.value, model.unitLabel);
  }
}
