// The signals table body: one kept row per ECU and PID, updated in place between renders.
import { formatHex, formatNumber } from "../protocol/format";
import type { ValueMessage } from "../protocol/messages";
import { html, setText } from "../dashboard/dom";
import {
  emptyText,
  payloadPairs,
  signalNames,
  updatedText,
  type SignalRow,
} from "./signal-rows";

const COLUMNS = 5;

class RowView {
  readonly element: HTMLTableRowElement;
  private readonly ecu: HTMLElement;
  private readonly pid: HTMLElement;
  private readonly signal: HTMLElement;
  private readonly value: HTMLElement;
  private readonly raw: HTMLElement;
  private readonly updated: HTMLElement;
  private valueLines: { number: HTMLElement; unit: HTMLElement }[] = [];

  constructor() {
    this.element = html("tr", "signal-row");
    const id = html("td", "cell-id", this.element);
    this.ecu = html("span", "ecu-chip", id);
    id.append(" ");
    this.pid = html("code", "pid", id);
    this.signal = html("td", "cell-signal", this.element);
    this.value = html("td", "cell-value", this.element);
    this.raw = html("td", "cell-raw", this.element);
    this.updated = html("td", "cell-updated", this.element);
  }

  private setValues(values: readonly ValueMessage[]): void {
    if (values.length === 0) {
      if (this.valueLines.length > 0 || this.value.childElementCount > 0) {
        this.valueLines = [];
        this.value.replaceChildren();
      }
      setText(this.value, "—");
      return;
    }
    if (this.valueLines.length !== values.length) {
      this.value.replaceChildren();
      this.valueLines = values.map(() => {
        const line = html("div", "value-line", this.value);
        const number = html("span", "value-number", line);
        line.append(" ");
        return { number, unit: html("small", "value-unit", line) };
      });
    }
    values.forEach((v, i) => {
      const line = this.valueLines[i];
      if (!line) return;
      setText(line.number, formatNumber(v.value));
      setText(line.unit, v.unit);
    });
  }

  update(row: SignalRow, age: number, connected: boolean): void {
    setText(this.ecu, formatHex(row.payload.ecu, 3));
    setText(this.pid, formatHex(row.payload.pid, 2));
    // One name per line; the cell keeps line breaks.
    setText(this.signal, signalNames(row).join("\n"));
    this.setValues(row.values);
    setText(this.raw, payloadPairs(row.payload.data));
    setText(this.updated, updatedText(age, connected));
  }
}

export class SignalsTable {
  private readonly rows = new Map<string, RowView>();
  private readonly emptyRow: HTMLTableRowElement;
  private readonly emptyCell: HTMLTableCellElement;

  constructor(readonly body: HTMLElement) {
    this.emptyRow = html("tr", "signal-empty");
    this.emptyCell = html("td", "", this.emptyRow);
    this.emptyCell.colSpan = COLUMNS;
  }

  render(
    rows: readonly SignalRow[],
    filter: string,
    ageSeconds: (t: number) => number,
    connected: boolean,
  ): void {
    if (rows.length === 0) {
      this.rows.clear();
      setText(this.emptyCell, emptyText(filter));
      if (this.body.firstChild !== this.emptyRow || this.body.childNodes.length !== 1) {
        this.body.replaceChildren(this.emptyRow);
      }
      return;
    }
    this.emptyRow.remove();
    const shown = new Set<string>();
    rows.forEach((row, index) => {
      shown.add(row.id);
      let view = this.rows.get(row.id);
      if (!view) {
        view = new RowView();
        this.rows.set(row.id, view);
      }
      view.update(row, ageSeconds(row.payload.received), connected);
      const at = this.body.children[index];
      if (at !== view.element) this.body.insertBefore(view.element, at ?? null);
    });
    for (const [id, view] of this.rows) {
      if (shown.has(id)) continue;
      view.element.remove();
      this.rows.delete(id);
    }
    while (this.body.children.length > rows.length) this.body.lastElementChild?.remove();
  }
}
