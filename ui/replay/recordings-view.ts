// The recordings view: one row per file with its facts and its Replay and Export CSV actions, the
// export's progress, and why replaying is not possible right now.
import type { RecordingEntry } from "../kit/backend";
import { byId, html, setDisabled, setFlag, setText } from "../kit/dom";
import type { ExportState } from "./csv-export";
import { recordingFacts } from "./recording-facts";
import { playable, runsBackwards } from "./replay-player";

export interface RecordingsViewState {
  readonly entries: readonly RecordingEntry[];
  // Why the list is empty or could not be read, or what stops a replay.
  readonly status: string;
  readonly statusError: boolean;
  readonly canReplay: boolean;
  readonly exporting: ExportState;
}

export interface RecordingActions {
  replay(entry: RecordingEntry): void;
  exportCsv(entry: RecordingEntry): void;
  cancelExport(): void;
}

interface Row {
  readonly element: HTMLTableRowElement;
  readonly entry: RecordingEntry;
  readonly replay: HTMLButtonElement;
  readonly exportCsv: HTMLButtonElement;
}

const rowsKey = (entries: readonly RecordingEntry[]) => JSON.stringify(entries);

const count = (n: number) => n.toLocaleString("en-GB");

export function exportText(state: ExportState): string {
  switch (state.kind) {
    case "idle":
      return "";
    case "choosing":
      return `Choose where to save ${state.name} as CSV…`;
    case "running":
      return `Exporting ${state.name} to ${state.path}… ${count(state.rows)} rows`;
    case "done": {
      const skipped = state.skipped === 0 ? "" : ` · ${count(state.skipped)} unreadable lines skipped`;
      return `Exported ${count(state.rows)} rows to ${state.path}${skipped}`;
    }
    case "failed":
      return state.text;
  }
}

export class RecordingsView {
  private readonly body = byId("recording-rows");
  // An empty table says nothing the status line does not: it shows once there is a recording.
  private readonly table = byId("recordings-table");
  private readonly progress = byId<HTMLProgressElement>("export-progress");
  private readonly cancel = byId<HTMLButtonElement>("export-cancel");
  private rows: Row[] = [];
  private shownKey = "";

  constructor(private readonly actions: RecordingActions) {
    this.cancel.addEventListener("click", () => actions.cancelExport());
  }

  render(state: RecordingsViewState): void {
    const key = rowsKey(state.entries);
    if (key !== this.shownKey) {
      this.shownKey = key;
      this.rows = state.entries.map((entry) => this.row(entry));
      this.body.replaceChildren(...this.rows.map((row) => row.element));
      this.table.hidden = this.rows.length === 0;
    }
    const exporting = state.exporting.kind === "choosing" || state.exporting.kind === "running";
    for (const row of this.rows) {
      // Times that run backwards are offered too: the replay then says why it cannot play.
      setDisabled(row.replay, !state.canReplay || (playable(row.entry) === null && !runsBackwards(row.entry)));
      setDisabled(row.exportCsv, exporting);
    }
    const status = byId("recordings-status");
    setText(status, state.status);
    setFlag(status, "error", state.statusError);
    this.renderExport(state.exporting);
  }

  private renderExport(state: ExportState): void {
    const panel = byId("export-panel");
    panel.hidden = state.kind === "idle";
    const text = byId("export-text");
    setText(text, exportText(state));
    setFlag(text, "error", state.kind === "failed");
    this.progress.hidden = state.kind !== "running";
    this.cancel.hidden = state.kind !== "running";
    if (state.kind === "running") {
      this.progress.value = state.bytesTotal > 0 ? Math.min(1, state.bytesDone / state.bytesTotal) : 0;
    }
  }

  private row(entry: RecordingEntry): Row {
    const tr = html("tr", "recording-row");
    const facts = recordingFacts(entry);
    html("td", "recording-name", tr, entry.name);
    html("td", "", tr, facts.size);
    html("td", "", tr, facts.started);
    html("td", "", tr, facts.duration);
    html("td", "recording-device", tr, facts.device);
    const cell = html("td", "recording-actions", tr);
    const replay = html("button", "secondary", cell, "Replay");
    replay.type = "button";
    replay.setAttribute("aria-label", `Replay ${entry.name}`);
    replay.addEventListener("click", () => this.actions.replay(entry));
    const exportCsv = html("button", "secondary", cell, "Export CSV");
    exportCsv.type = "button";
    exportCsv.setAttribute("aria-label", `Export ${entry.name} as CSV`);
    exportCsv.addEventListener("click", () => this.actions.exportCsv(entry));
    return { element: tr, entry, replay, exportCsv };
  }
}
