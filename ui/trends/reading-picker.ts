// The list of readings to choose from: one check box per reading in the live store, redrawn only
// when the store holds other readings or the selection changed.
import { html } from "../kit/dom";
import { formatHex } from "../protocol/format";
import type { ValueMessage } from "../protocol/messages";
import type { ReadingChoice, TrendSelection } from "./trend-model";

export interface PickerEntry extends ReadingChoice {
  readonly ecu: number;
}

export function pickerEntries(readings: ReadonlyMap<string, ValueMessage>): PickerEntry[] {
  const ecusByKey = new Map<string, Set<number>>();
  for (const r of readings.values()) ecusByKey.set(r.key, (ecusByKey.get(r.key) ?? new Set()).add(r.ecu));
  return [...readings].map(([key, r]) => ({
    key,
    // The ECU tells apart the same reading from several ECUs.
    name: (ecusByKey.get(r.key)?.size ?? 0) > 1 ? `${r.name} · ${formatHex(r.ecu, 3)}` : r.name,
    unit: r.unit,
    ecu: r.ecu,
  }));
}

export class ReadingPicker {
  private drawn = "";

  constructor(
    private readonly container: HTMLElement,
    private readonly toggle: (entry: PickerEntry) => void,
  ) {}

  render(entries: readonly PickerEntry[], selection: TrendSelection): void {
    const chosen = selection.list();
    const signature = JSON.stringify([entries.map((e) => [e.key, e.name, e.unit]), chosen.map((c) => c.key)]);
    if (signature === this.drawn) return;
    this.drawn = signature;
    const focused = document.activeElement instanceof HTMLInputElement ? document.activeElement.dataset.key : undefined;
    this.container.replaceChildren();
    if (entries.length === 0) {
      html("p", "footnote", this.container, "No readings yet. Start a scan to see them here.");
      return;
    }
    for (const entry of entries) {
      const row = html("label", "trend-choice", this.container);
      const box = html("input", "", row);
      box.type = "checkbox";
      box.dataset.key = entry.key;
      box.checked = selection.has(entry.key);
      box.disabled = !box.checked && selection.full();
      box.addEventListener("change", () => this.toggle(entry));
      const colour = chosen.find((c) => c.key === entry.key)?.colour;
      html("span", colour ? `trend-swatch series-${colour}` : "trend-swatch", row).setAttribute("aria-hidden", "true");
      html("span", "trend-choice-name", row, entry.name);
      html("span", "trend-choice-unit", row, entry.unit);
      if (entry.key === focused) box.focus();
    }
  }
}
