// Exporting one recording as CSV: the desktop's save dialog, then the backend's streamed export,
// followed through its progress events until it settles, with a cancel on the way.
import type { Backend, CsvForm, ExportTarget } from "../kit/backend";
import { failureText } from "../kit/failure";
import type { Drive } from "./drives";

export type ExportState =
  | { readonly kind: "idle" }
  | { readonly kind: "choosing"; readonly name: string }
  | {
      readonly kind: "running";
      readonly name: string;
      readonly path: string;
      readonly bytesDone: number;
      readonly bytesTotal: number;
      readonly rows: number;
    }
  | {
      readonly kind: "done";
      readonly name: string;
      readonly path: string;
      readonly rows: number;
      readonly skipped: number;
    }
  | { readonly kind: "failed"; readonly name: string; readonly text: string };

export type ExportBackend = Pick<Backend, "chooseExportFile" | "exportRecordingCsv" | "cancelRecordingExport">;

const two = (n: number) => String(n).padStart(2, "0");

// The file name the save dialog proposes: the vehicle (else the name the driver gave the drive)
// and the day it started, as the driver would look for it; the dialog makes it safe.
export function exportName(drive: Pick<Drive, "vehicle_name" | "label" | "started_ms">): string {
  const title = drive.vehicle_name?.trim() || drive.label?.trim() || "ZelkOBD drive";
  if (drive.started_ms === null) return `${title}.csv`;
  const d = new Date(drive.started_ms);
  return `${title} ${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}.csv`;
}

const count = (x: unknown): x is number => typeof x === "number" && Number.isInteger(x) && x >= 0;

export class CsvExport {
  private current: ExportState = { kind: "idle" };
  // The backend ignores a cancel that reaches it before the export has begun, which its first
  // progress event announces: a cancel asked for earlier waits for that event.
  private begun = false;
  private cancelWaiting = false;

  constructor(
    private readonly backend: ExportBackend,
    private readonly changed: () => void,
  ) {}

  state(): ExportState {
    return this.current;
  }

  busy(): boolean {
    return this.current.kind === "choosing" || this.current.kind === "running";
  }

  // One export at a time, of the drive made of `names` (progress is told by the first), to a
  // file the dialog proposes as `proposed`. Cancelling the dialog leaves everything as it was.
  async start(names: readonly string[], form: CsvForm, proposed: string): Promise<void> {
    const name = names[0];
    if (name === undefined) return;
    if (this.busy()) return;
    const before = this.current;
    this.set({ kind: "choosing", name });
    let chosen: ExportTarget | null;
    try {
      chosen = await this.backend.chooseExportFile(proposed, "recording");
    } catch (failure) {
      this.set({ kind: "failed", name, text: failureText(failure) });
      return;
    }
    if (chosen === null) {
      this.set(before);
      return;
    }
    const { path, token } = chosen;
    this.begun = false;
    this.cancelWaiting = false;
    this.set({ kind: "running", name, path, bytesDone: 0, bytesTotal: 0, rows: 0 });
    try {
      const result = await this.backend.exportRecordingCsv(names, token, form);
      this.set({ kind: "done", name, path, rows: result.rows, skipped: result.skipped });
    } catch (failure) {
      this.set({ kind: "failed", name, text: failureText(failure) });
    }
  }

  // A `recording-export-progress` event.
  progress(payload: unknown): void {
    const state = this.current;
    if (state.kind !== "running" || typeof payload !== "object" || payload === null) return;
    const { name, bytes_done: bytesDone, bytes_total: bytesTotal, rows } = payload as Record<string, unknown>;
    if (name !== state.name || !count(bytesDone) || !count(bytesTotal) || !count(rows)) return;
    this.begun = true;
    this.set({ ...state, bytesDone, bytesTotal, rows });
    if (this.cancelWaiting) {
      this.cancelWaiting = false;
      void this.cancel();
    }
  }

  // The running export then fails with the backend's "Export cancelled".
  async cancel(): Promise<void> {
    const state = this.current;
    if (state.kind !== "running") return;
    if (!this.begun) {
      this.cancelWaiting = true;
      return;
    }
    try {
      await this.backend.cancelRecordingExport();
    } catch (failure) {
      this.set({ kind: "failed", name: state.name, text: failureText(failure) });
    }
  }

  private set(state: ExportState): void {
    this.current = state;
    this.changed();
  }
}
