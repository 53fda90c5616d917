// The value list beside the plot: one row per chosen reading with its colour, its name (a
// button that hides or shows its line) and its value at the cursor.
import { html, setAttr, setFlag, setText } from "../kit/dom";
import { formatMeasure } from "../protocol/format";
import type { ChosenReading } from "./trend-model";

export function buildReadout(list: HTMLElement, chosen: readonly ChosenReading[]): void {
  list.replaceChildren();
  for (const reading of chosen) {
    const row = html("li", "trend-value", list);
    row.dataset.key = reading.key;
    // The reading's name in the legend hides or shows its line.
    const toggle = html("button", "trend-value-toggle", row);
    toggle.type = "button";
    html("span", `trend-swatch series-${reading.colour}`, toggle).setAttribute("aria-hidden", "true");
    html("span", "trend-value-name", toggle, reading.name);
    html("span", "trend-value-number", row);
  }
}

// A row's value as shown (null: none at that time), when its series last moved and whether its
// line is hidden.
export function showReadoutRow(
  row: Element,
  reading: ChosenReading,
  value: number | null,
  newest: number | null,
  hidden: boolean,
): void {
  const cell = row.querySelector(".trend-value-number");
  if (!cell) return;
  setText(cell, value === null ? "—" : `${formatMeasure(value, reading.unit)} ${reading.unit}`);
  // When the series last moved, for whoever reads the page rather than the plot.
  setAttr(row, "data-newest", newest ?? "");
  const toggle = row.querySelector(".trend-value-toggle");
  if (toggle) {
    setAttr(toggle, "aria-pressed", String(!hidden));
    setAttr(toggle, "title", hidden ? `Show ${reading.name}` : `Hide ${reading.name}`);
  }
  setFlag(row, "hidden-series", hidden);
}
