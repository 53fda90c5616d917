// The signals table body: one kept row per ECU and PID, updated in place between renders.
import { formatHex, formatMeasure } from "../protocol/format";
import type { ValueMessage } from "../protocol/messages";
import { OrderedChildren, html, setText } from "../kit/dom";
import { readingWords } from "../kit/reading-words";
import { emptyText, payloadPairs, signalNames, updatedText, type SignalRow } from "./signal-rows";

const COLUMNS = 5;

interface ValueLine {
  readonly number: HTMLElement;
  readonly unit: HTMLElement;
  shown: number;
}

class RowView {
  readonly element: HTMLTableRowElement;
  private readonly signal: HTMLElement;
  private readonly value: HTMLElement;
  private readonly raw: HTMLElement;
  private readonly updated: HTMLElement;
  private valueLines: ValueLine[] | null = null;
  private data: string | null = null;

  // A row stands for one ECU and PID for its whole life.
  constructor(ecu: number, pid: number) {
    this.element = html("tr", "signal-row");
    const id = html("td", "cell-id", this.element);
    html("span", "ecu-chip", id, formatHex(ecu, 3));
    id.append(" ");
    html("code", "pid", id, formatHex(pid, 2));
    this.signal = html("td", "cell-signal", this.element);
    this.value = html("td", "cell-value", this.element);
    this.raw = html("td", "cell-raw", this.element);
    this.updated = html("td", "cell-updated", this.element);
  }

  // One line per value: the number, then its unit in small muted text; "—" without values.
  private setValues(values: readonly ValueMessage[]): void {
    if (values.length === 0) {
      if (this.valueLines?.length !== 0) {
        this.valueLines = [];
        this.value.textContent = "—";
      }
      return;
    }
    if (this.valueLines?.length !== values.length) {
      this.value.replaceChildren();
      this.valueLines = values.map(() => {
        const line = html("div", "value-line", this.value);
        const number = html("span", "value-number", line);
        line.append(" ");
        return { number, unit: html("small", "value-unit", line), shown: Number.NaN };
      });
    }
    values.forEach((v, i) => {
      const line = this.valueLines?.[i];
      if (!line) return;
      // Formatting is the costly part of a row; unchanged numbers keep their text.
      if (!Object.is(line.shown, v.value)) {
        line.shown = v.value;
        setText(line.number, readingWords(v.key, v.value) ?? formatMeasure(v.value, v.unit));
      }
      setText(line.unit, v.unit);
    });
  }

  update(row: SignalRow, age: number, connected: boolean): void {
    // One name per line; the cell keeps line breaks.
    setText(this.signal, signalNames(row).join("\n"));
    this.setValues(row.values);
    if (this.data !== row.payload.data) {
      this.data = row.payload.data;
      setText(this.raw, payloadPairs(this.data));
    }
    setText(this.updated, updatedText(age, connected));
  }
}

export class SignalsTable {
  private readonly rows = new Map<string, RowView>();
  private readonly children: OrderedChildren;
  private readonly emptyRow: HTMLTableRowElement;
  private readonly emptyCell: HTMLTableCellElement;

  constructor(readonly body: HTMLElement) {
    this.children = new OrderedChildren(body);
    this.emptyRow = html("tr", "signal-empty");
    this.emptyCell = html("td", "", this.emptyRow);
    this.emptyCell.colSpan = COLUMNS;
  }

  render(rows: readonly SignalRow[], filter: string, ageSeconds: (t: number) => number, connected: boolean): void {
    if (rows.length === 0) {
      this.rows.clear();
      setText(this.emptyCell, emptyText(filter));
      this.children.set([this.emptyRow]);
      return;
    }
    const shown = rows.map((row) => {
      let view = this.rows.get(row.id);
      if (!view) {
        view = new RowView(row.payload.ecu, row.payload.pid);
        this.rows.set(row.id, view);
      }
      view.update(row, ageSeconds(row.payload.received), connected);
      return view;
    });
    if (this.rows.size !== shown.length) {
      const keep = new Set(shown);
      for (const [id, view] of this.rows) if (!keep.has(view)) this.rows.delete(id);
    }
    this.children.set(shown.map((view) => view.element));
  }
}
