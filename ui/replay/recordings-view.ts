// The recordings view: one row per drive (its name, start, duration, size and interface, and
// its Replay, Export CSV, Rename and Delete actions), a search over them, the export's progress,
// and why replaying is not possible right now. Only a page of rows is drawn at a time, and only
// those are asked of the backend, so a folder of thousands of recordings stays a short table
// that opens at once.
import { byId, html, OrderedChildren, setDisabled, setFlag, setText } from "../kit/dom";
import type { ExportState } from "./csv-export";
import { type Drive, driveTitle, searchDrives } from "./drives";
import { formatDuration, formatSize, formatStarted } from "./recording-facts";
import { playable, runsBackwards } from "./replay-player";

export interface RecordingsViewState {
  // The recordings listed so far, newest first, as drives; `unlisted` more are not read yet.
  readonly drives: readonly Drive[];
  readonly unlisted: number;
  // Why the list is empty or could not be read, or what stops a replay.
  readonly status: string;
  readonly statusError: boolean;
  readonly canReplay: boolean;
  readonly exporting: ExportState;
  // The recording file being written now: its drive cannot be deleted meanwhile.
  readonly writing: string | null;
}

export interface RecordingActions {
  replay(drive: Drive): void;
  exportCsv(drive: Drive): void;
  cancelExport(): void;
  rename(drive: Drive, label: string): void;
  trash(drive: Drive): void;
  // The view shows up to `rows` drives: the list is read that far, or whole for a search.
  want(rows: number): void;
}

// Rows drawn at first and added by each "Show more": a screenful or two.
export const PAGE_ROWS = 50;

const NONE = "—";
const UNREADABLE_LABEL = "Its name cannot be read";
export const WRITING_TEXT = "Being recorded: stop recording to delete it";

interface Row {
  // What the row shows: the drive, and whether its name is edited or its delete confirmed.
  readonly key: string;
  readonly element: HTMLTableRowElement;
  readonly drive: Drive;
  readonly replay: HTMLButtonElement | null;
  readonly exportCsv: HTMLButtonElement | null;
}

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

// The parts line under a drive's title: its file, and how many files it is made of.
export function partsText(drive: Drive): string {
  return drive.parts.length === 1 ? drive.name : `${drive.name} · ${drive.parts.length} parts (reconnected)`;
}

export class RecordingsView {
  private readonly body = new OrderedChildren(byId("recording-rows"));
  // An empty table says nothing the status line does not: it shows once there is a recording.
  private readonly table = byId("recordings-table");
  private readonly progress = byId<HTMLProgressElement>("export-progress");
  private readonly cancel = byId<HTMLButtonElement>("export-cancel");
  private readonly search = byId<HTMLInputElement>("recordings-search");
  private readonly more = byId<HTMLButtonElement>("recordings-more");
  private rows: Row[] = [];
  private shownRows = PAGE_ROWS;
  // The drive whose name is being edited, or whose delete waits for a confirmation.
  private editing: string | null = null;
  private confirming: string | null = null;

  constructor(
    private readonly actions: RecordingActions,
    private readonly changed: () => void,
  ) {
    this.cancel.addEventListener("click", () => actions.cancelExport());
    // A search looks through every recording's facts, so it needs them all.
    this.search.addEventListener("input", () => {
      this.shownRows = PAGE_ROWS;
      if (this.search.value.trim() !== "") actions.want(Number.POSITIVE_INFINITY);
      this.changed();
    });
    this.more.addEventListener("click", () => {
      this.shownRows += PAGE_ROWS;
      actions.want(this.shownRows);
      this.changed();
    });
  }

  render(state: RecordingsViewState): void {
    const found = searchDrives(state.drives, this.search.value);
    const shown = found.slice(0, this.shownRows);
    this.showRows(shown, state.writing);
    this.table.hidden = state.drives.length === 0;
    const notShown = found.length - shown.length + state.unlisted;
    this.more.hidden = notShown === 0;
    setText(this.more, `Show more (${count(notShown)} not shown)`);
    const exporting = state.exporting.kind === "choosing" || state.exporting.kind === "running";
    for (const row of this.rows) {
      // Times that run backwards are offered too: the replay then says why it cannot play.
      const parts = row.drive.parts;
      if (row.replay)
        setDisabled(row.replay, !state.canReplay || (playable(...parts) === null && !runsBackwards(...parts)));
      if (row.exportCsv) setDisabled(row.exportCsv, exporting);
    }
    const status = byId("recordings-status");
    const noMatch = state.drives.length > 0 && found.length === 0 ? "No recording matches the search." : "";
    setText(status, state.status || noMatch);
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

  // A row stays, in its place, while what it shows stays: a list read again as a button is
  // pressed (as when the view opens) leaves that button there for the release, and a name being
  // typed keeps its text.
  private showRows(shown: readonly Drive[], writing: string | null): void {
    const kept = new Map(this.rows.map((row) => [row.key, row]));
    this.rows = shown.map((drive) => {
      const recording = drive.parts.some((part) => part.name === writing);
      const key = JSON.stringify([drive, this.editing === drive.name, this.confirming === drive.name, recording]);
      const row = kept.get(key) ?? this.row(drive, key, recording);
      kept.delete(key);
      return row;
    });
    this.body.set(this.rows.map((row) => row.element));
  }

  private button(parent: HTMLElement, text: string, label: string, action: () => void, kind = "secondary") {
    const button = html("button", kind, parent, text);
    button.type = "button";
    button.setAttribute("aria-label", label);
    button.addEventListener("click", action);
    return button;
  }

  private row(drive: Drive, key: string, recording: boolean): Row {
    const tr = html("tr", "recording-row");
    tr.dataset.name = drive.name;
    const title = driveTitle(drive);
    const nameCell = html("td", "recording-title", tr);
    if (this.editing === drive.name) {
      const input = html("input", "recording-rename", nameCell);
      input.type = "text";
      input.value = drive.label ?? "";
      input.placeholder = drive.vehicle_name ?? drive.name;
      input.maxLength = 200;
      input.setAttribute("aria-label", `New name for ${title}`);
      const save = () => {
        this.editing = null;
        this.actions.rename(drive, input.value);
        this.changed();
      };
      input.addEventListener("keydown", (event) => {
        if (event.key === "Enter") save();
        if (event.key === "Escape") {
          this.editing = null;
          this.changed();
        }
      });
      queueMicrotask(() => input.focus());
    } else {
      html("span", "recording-label", nameCell, title);
    }
    html("span", "recording-name", nameCell, partsText(drive));
    if (drive.label_unreadable) html("span", "recording-warning", nameCell, UNREADABLE_LABEL);
    html("td", "recording-fact", tr, formatStarted(drive.started_ms));
    html("td", "recording-fact", tr, drive.duration_ms === null ? NONE : formatDuration(drive.duration_ms));
    html("td", "recording-fact", tr, formatSize(drive.size_bytes));
    html("td", "recording-device", tr, drive.interface ?? NONE);
    const cell = html("td", "recording-actions", tr);
    if (this.confirming === drive.name && !recording) {
      html("span", "recording-confirm", cell, drive.parts.length === 1 ? "Move to trash?" : "Move all parts to trash?");
      this.button(cell, "Move to trash", `Move ${title} to trash`, () => {
        this.confirming = null;
        this.actions.trash(drive);
        this.changed();
      });
      this.button(cell, "Keep", `Keep ${title}`, () => {
        this.confirming = null;
        this.changed();
      });
      return { key, element: tr, drive, replay: null, exportCsv: null };
    }
    const replay = this.button(cell, "Replay", `Replay ${title}`, () => this.actions.replay(drive));
    const exportCsv = this.button(cell, "Export CSV", `Export ${title} as CSV`, () => this.actions.exportCsv(drive));
    if (this.editing === drive.name) {
      this.button(cell, "Save", `Save the name of ${title}`, () => {
        const input = nameCell.querySelector("input");
        this.editing = null;
        this.actions.rename(drive, input?.value ?? "");
        this.changed();
      });
    } else {
      this.button(cell, "Rename", `Rename ${title}`, () => {
        this.editing = drive.name;
        this.confirming = null;
        this.changed();
      });
    }
    const remove = this.button(cell, "Delete", `Delete ${title}`, () => {
      this.confirming = drive.name;
      this.editing = null;
      this.changed();
    });
    if (recording) {
      remove.disabled = true;
      remove.title = WRITING_TEXT;
      html("span", "recording-note", cell, WRITING_TEXT);
    }
    return { key, element: tr, drive, replay, exportCsv };
  }
}
