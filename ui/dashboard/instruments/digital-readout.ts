// The digital readout: the number in the data font, then the unit in smaller muted text.
import { formatMeasure } from "../../protocol/format";
import { html, setText } from "../../kit/dom";
import { MISSING_VALUE } from "./caption";

export class DigitalReadout {
  readonly element: HTMLElement;
  private readonly value: HTMLElement;
  private readonly unit: HTMLElement;

  constructor() {
    this.element = html("div", "digital-readout");
    this.value = html("span", "digital-value", this.element);
    this.unit = html("span", "digital-unit", this.element);
  }

  update(value: number | null, unitLabel: string): void {
    setText(this.value, value === null ? MISSING_VALUE : formatMeasure(value, unitLabel));
    setText(this.unit, unitLabel);
  }
}
