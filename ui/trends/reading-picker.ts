// The list of readings to choose from: one check box per reading in the live store, redrawn only
// when the store holds other readings or the selection changed.
import { html, setAttr, setText } from "../kit/dom";
import { readingLabel } from "../kit/reading-catalogue";
import { CATALOGUE_UNITS, type DisplayUnits, unitMapping } from "../kit/units";
import { formatHex } from "../protocol/format";
import type { ValueMessage } from "../protocol/messages";
import type { ReadingChoice, TrendSelection } from "./trend-model";

export type PickerEntry = ReadingChoice;

export function pickerEntries(
  readings: ReadonlyMap<string, ValueMessage>,
  units: DisplayUnits = CATALOGUE_UNITS,
): PickerEntry[] {
  const ecusByKey = new Map<string, Set<number>>();
  for (const r of readings.values()) ecusByKey.set(r.key, (ecusByKey.get(r.key) ?? new Set()).add(r.ecu));
  return [...readings].map(([key, r]) => {
    const name = readingLabel(r.key, r.name);
    return {
      key,
      // The ECU tells apart the same reading from several ECUs.
      name: (ecusByKey.get(r.key)?.size ?? 0) > 1 ? `${name} · ${formatHex(r.ecu, 3)}` : name,
      unit: unitMapping(r.unit, units).unit,
      sourceUnit: r.unit,
      ecu: formatHex(r.ecu, 3),
      // A computed or custom reading answers no PID of the standard's.
      pid: r.derived || r.pid > 0xff ? "" : formatHex(r.pid, 2),
      readingKey: r.key,
    };
  });
}

interface PickerRow {
  readonly row: HTMLLabelElement;
  readonly box: HTMLInputElement;
  readonly swatch: HTMLSpanElement;
  readonly name: HTMLSpanElement;
  readonly unit: HTMLSpanElement;
}

// Rows are kept by reading and only moved, added or removed as the store's readings change, so a
// box stays the same element while the user reaches for it.
export class ReadingPicker {
  private readonly rows = new Map<string, PickerRow>();
  // The latest entry of each row: its name gains an ECU when another ECU reports the reading.
  private readonly entries = new Map<string, PickerEntry>();
  private readonly empty: HTMLParagraphElement;

  constructor(
    private readonly container: HTMLElement,
    private readonly toggle: (entry: PickerEntry) => void,
  ) {
    this.empty = html("p", "footnote", undefined, "No readings yet. Start a scan to see them here.");
  }

  render(entries: readonly PickerEntry[], selection: TrendSelection): void {
    const chosen = selection.list();
    const keys = new Set(entries.map((e) => e.key));
    for (const [key, row] of this.rows) {
      if (keys.has(key)) continue;
      row.row.remove();
      this.rows.delete(key);
      this.entries.delete(key);
    }
    if (entries.length === 0) {
      if (this.empty.parentElement !== this.container) this.container.replaceChildren(this.empty);
      return;
    }
    this.empty.remove();
    let previous: Element | null = null;
    for (const entry of entries) {
      this.entries.set(entry.key, entry);
      const row = this.rows.get(entry.key) ?? this.add(entry.key);
      const expected: Element | null = previous ? previous.nextElementSibling : this.container.firstElementChild;
      if (expected !== row.row) this.container.insertBefore(row.row, expected);
      previous = row.row;
      const colour = chosen.find((c) => c.key === entry.key)?.colour;
      row.box.checked = colour !== undefined;
      row.box.disabled = colour === undefined && selection.full();
      setText(row.name, entry.name);
      setText(row.unit, entry.unit);
      setAttr(row.swatch, "class", colour ? `trend-swatch series-${colour}` : "trend-swatch");
    }
  }

  private add(key: string): PickerRow {
    const row = html("label", "trend-choice");
    const box = html("input", "", row);
    box.type = "checkbox";
    box.dataset.key = key;
    box.addEventListener("change", () => {
      const entry = this.entries.get(key);
      if (entry) this.toggle(entry);
    });
    const swatch = html("span", "trend-swatch", row);
    swatch.setAttribute("aria-hidden", "true");
    const made = {
      row,
      box,
      swatch,
      name: html("span", "trend-choice-name", row),
      unit: html("span", "trend-choice-unit", row),
    };
    this.rows.set(key, made);
    return made;
  }
}

// The readings whose name, unit or key hold every word of `query`, ignoring case; the chosen
// ones stay listed so they can be unticked.
export function searchEntries(
  entries: readonly PickerEntry[],
  query: string,
  selection: TrendSelection,
): PickerEntry[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...entries];
  return entries.filter((entry) => {
    if (selection.has(entry.key)) return true;
    const text = `${entry.name} ${entry.unit} ${entry.key}`.toLowerCase();
    return words.every((word) => text.includes(word));
  });
}
