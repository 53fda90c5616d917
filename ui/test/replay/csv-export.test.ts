import { beforeEach, describe, expect, it } from "vitest";
import type { CsvForm, ExportResult, ExportTarget } from "../../kit/backend";
import { CsvExport, type ExportBackend, type ExportState, exportName } from "../../replay/csv-export";
import { exportText } from "../../replay/recordings-view";

const NAME = "zelk-obd-1765000000000000000.ndjson";
const PATH = "/home/driver/Documents/drive.csv";
const TOKEN = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The backend's side: the dialog answers `chosen`; the export settles when the test says.
class FakeExportBackend implements ExportBackend {
  chosen: ExportTarget | null | Error = { token: TOKEN, path: PATH };
  readonly calls: string[] = [];
  private settle: ((result: ExportResult) => void) | null = null;
  private fail: ((text: string) => void) | null = null;

  async chooseExportFile(suggested: string): Promise<ExportTarget | null> {
    this.calls.push(`choose ${suggested}`);
    if (this.chosen instanceof Error) throw this.chosen.message;
    return this.chosen;
  }

  exportRecordingCsv(names: readonly string[], token: string, form: CsvForm): Promise<ExportResult> {
    this.calls.push(`export ${names.join("+")} ${token} ${form}`);
    return new Promise((resolve, reject) => {
      this.settle = resolve;
      this.fail = reject;
    });
  }

  async cancelRecordingExport(): Promise<void> {
    this.calls.push("cancel");
    this.fail?.("Export cancelled");
  }

  finish(result: ExportResult): void {
    this.settle?.(result);
  }

  failWith(text: string): void {
    this.fail?.(text);
  }
}

const PROPOSED = "Family estate 2025-12-06.csv";
let backend: FakeExportBackend;
let exporter: CsvExport;
const settled = () => new Promise<void>((done) => setImmediate(done));
const kind = () => exporter.state().kind;

beforeEach(() => {
  backend = new FakeExportBackend();
  exporter = new CsvExport(backend, () => undefined);
});

describe("exporting a recording as CSV", () => {
  it.each([
    ["the vehicle and the day", "Family estate", "Sunday, A40", "Family estate 2025-12-06.csv"],
    ["the drive's name without a vehicle", null, "Sunday, A40", "Sunday, A40 2025-12-06.csv"],
    ["a plain title without either", null, null, "ZelkOBD drive 2025-12-06.csv"],
  ])("proposes %s as the file name", (_, vehicle_name, label, proposed) => {
    const started_ms = new Date(2025, 11, 6, 23, 59).getTime();
    expect(exportName({ vehicle_name, label, started_ms })).toBe(proposed);
    expect(exportName({ vehicle_name, label, started_ms: null })).toBe(proposed.replace(" 2025-12-06", ""));
  });

  it("does nothing at all when the user cancels the dialog", async () => {
    backend.chosen = null;
    await exporter.start([NAME], "every_reading", PROPOSED);
    expect([kind(), backend.calls]).toEqual(["idle", [`choose ${PROPOSED}`]]);
  });

  it("follows its own progress events to the result", async () => {
    const run = exporter.start([NAME], "every_reading", PROPOSED);
    await settled();
    expect(backend.calls).toEqual([`choose ${PROPOSED}`, `export ${NAME} ${TOKEN} every_reading`]);
    exporter.progress({ name: NAME, bytes_done: 250, bytes_total: 1000, rows: 40 });
    exporter.progress({ name: "zelk-obd-2.ndjson", bytes_done: 999, bytes_total: 1000, rows: 1 });
    exporter.progress({ name: NAME, bytes_done: -1, bytes_total: 1000, rows: 1 });
    expect(exporter.state()).toMatchObject({ kind: "running", bytesDone: 250, bytesTotal: 1000, rows: 40 });
    expect(exportText(exporter.state())).toBe(`Exporting ${NAME} to ${PATH}… 40 rows`);
    backend.finish({ rows: 12_345, skipped: 2 });
    await run;
    expect(exportText(exporter.state())).toBe(`Exported 12,345 rows to ${PATH} · 2 unreadable lines skipped`);
  });

  it.each([
    ["after the export has begun", true],
    ["before its first progress event, once that event comes", false],
  ])("cancels through the backend %s, which fails the export", async (_, begunFirst) => {
    const begin = { name: NAME, bytes_done: 0, bytes_total: 1000, rows: 0 };
    const run = exporter.start([NAME], "every_reading", PROPOSED);
    await settled();
    if (begunFirst) exporter.progress(begin);
    await exporter.cancel();
    if (!begunFirst) {
      expect(backend.calls).not.toContain("cancel");
      exporter.progress(begin);
    }
    await run;
    expect(backend.calls.filter((c) => c === "cancel")).toHaveLength(1);
    expect([kind(), exportText(exporter.state())]).toEqual(["failed", "Export cancelled"]);
  });

  it.each<[string, (b: FakeExportBackend) => void, string]>([
    ["the dialog fails", (b) => (b.chosen = new Error("No display")), "No display"],
    ["the export fails", () => undefined, "Cannot open /home/driver/Documents/drive.csv: Permission denied"],
  ])("shows the backend's text when %s", async (_, arrange, text) => {
    arrange(backend);
    const run = exporter.start([NAME], "every_reading", PROPOSED);
    await settled();
    backend.failWith(text);
    await run;
    expect(exporter.state()).toEqual<ExportState>({ kind: "failed", name: NAME, text });
  });

  it("runs one export at a time", async () => {
    void exporter.start([NAME], "every_reading", PROPOSED);
    await settled();
    await exporter.start(["zelk-obd-2.ndjson"], "every_reading", PROPOSED);
    expect(backend.calls.filter((c) => c.startsWith("choose"))).toHaveLength(1);
  });
});
