// The evidence table body. Rows are kept per ECU and PID and each cell is rewritten only when its
// markup changed: readings arrive several times a second during a scan, and replacing a row's
// Verify button between the press and the release of a click would swallow that click.
import { OrderedChildren } from "../../kit/dom";
import { cellMarkups, EMPTY_TEXT } from "./learning-markup";
import { rowId, type LearningRow } from "./learning-row";

const CELL_CLASSES = ["learning-id", "learning-signal", "learning-evidence", "learning-check"];

interface DrawnRow {
  readonly element: HTMLTableRowElement;
  readonly cells: HTMLTableCellElement[];
  readonly markup: string[];
}

export class EvidenceTable {
  private readonly children: OrderedChildren;
  private readonly drawn = new Map<string, DrawnRow>();
  private readonly empty: HTMLTableRowElement;

  constructor(private readonly body: HTMLElement) {
    this.children = new OrderedChildren(body);
    this.empty = body.ownerDocument.createElement("tr");
    this.empty.className = "learning-empty";
    const cell = this.empty.insertCell();
    cell.colSpan = CELL_CLASSES.length;
    cell.textContent = EMPTY_TEXT;
  }

  // Shows these rows in this order, or the empty row when there are none.
  draw(rows: readonly LearningRow[]): void {
    const shown = new Map<string, DrawnRow>();
    for (const row of rows) {
      const id = rowId(row.ecu, row.pid);
      const drawn = this.drawn.get(id) ?? this.create(id);
      const markup = cellMarkups(row);
      markup.forEach((html, i) => {
        if (drawn.markup[i] === html) return;
        drawn.markup[i] = html;
        drawn.cells[i]!.innerHTML = html;
      });
      shown.set(id, drawn);
    }
    // Rows filtered out or gone with the profile are dropped; they are cheap to build again.
    this.drawn.clear();
    for (const [id, drawn] of shown) this.drawn.set(id, drawn);
    this.children.set(shown.size ? [...shown.values()].map((d) => d.element) : [this.empty]);
  }

  private create(id: string): DrawnRow {
    const element = this.body.ownerDocument.createElement("tr");
    element.dataset.row = id;
    const cells = CELL_CLASSES.map((name) => {
      const cell = element.insertCell();
      cell.className = name;
      return cell;
    });
    return { element, cells, markup: [] };
  }
}
