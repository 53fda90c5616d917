// The digital readout: the number in the data font, then the unit in smaller muted text.
import { formatMeasure } from "../../protocol/format";
import { html, setText } from "../../kit/dom";
import { readingWords } from "../../kit/reading-words";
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

  // A reading of a bit field or a list shows its words; pass its key.
  update(value: number | null, unitLabel: string, key = ""): void {
    const shown = value === null ? MISSING_VALUE : (readingWords(key, value) ?? formatMeasure(value, unitLabel));
    setText(this.value, shown);
    setText(this.unit, unitLabel);
  }
}
