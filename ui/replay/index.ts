// Recordings as a feature: the list of recorded files, their CSV export, and replay, which feeds
// the live store from a recording on the recording's own clock in place of the link.
import type { CsvForm, RecordingEntry } from "../kit/backend";
import { byId } from "../kit/dom";
import { failureText } from "../kit/failure";
import type { AppContext, Feature, FeatureView, ReplaySource } from "../kit/feature";
import { CsvExport, exportName } from "./csv-export";
import { RECORDINGS_MARKUP, RECORDINGS_VIEW_ID, REPLAY_BAR_MARKUP } from "./markup";
import { type Drive, drivesOf } from "./drives";
import { recordingEntries } from "./recording-facts";
import { PAGE_ROWS, RecordingsView } from "./recordings-view";
import { ReplayBar } from "./replay-bar";
import { playable, ReplayPlayer, runsBackwards } from "./replay-player";

const RECORDINGS_ICON = "M12 3a9 9 0 1 0 9 9M12 7v5l3 2M17 3l4 4-4 4";
// The dashboard shows a replay best.
const REPLAY_VIEW = "overview";

export const LINK_BUSY_TEXT = "Disconnect the interface to replay a recording.";
export const NOT_PLAYABLE_TEXT = "This recording holds no readable samples.";
export const RUNS_BACKWARDS_TEXT =
  "This recording cannot be replayed: its times run backwards (the computer's clock was set back while it recorded).";
const PREVIEW_TEXT = "Open ZelkOBD as a desktop app to list recordings.";
const EMPTY_TEXT = "No recordings yet. Record to file while the interface is connected.";
const UNREADABLE_LIST = "The recordings list could not be read.";

export interface ReplayDeps {
  // A replay begins in the link's place: whatever waited to bring the link back stops.
  replayStarted(): void;
  // The recording file being written now, by its name; it cannot be deleted meanwhile.
  writingFile(): string | null;
  // A recording went to the trash.
  trashed(name: string): void;
}

export class ReplayFeature implements Feature {
  readonly views: readonly FeatureView[];
  readonly markup = { banner: REPLAY_BAR_MARKUP };
  readonly replay: ReplaySource;
  readonly player: ReplayPlayer;
  readonly exporter: CsvExport;
  // The first recordings of the folder's newest-first list, and how many it holds.
  private entries: RecordingEntry[] = [];
  private total = 0;
  // How far the list is read: a page at first, more as the view asks.
  private wanted = PAGE_ROWS;
  private listFailure: string | null = null;
  private view: RecordingsView | null = null;
  private bar: ReplayBar | null = null;

  constructor(
    private readonly ctx: AppContext,
    private readonly deps: ReplayDeps,
  ) {
    this.player = new ReplayPlayer({
      source: ctx.backend,
      clock: ctx.clock,
      store: ctx.store,
      changed: () => ctx.requestRender(this),
      failed: (text) => ctx.showNotice(text, true),
    });
    this.exporter = new CsvExport(ctx.backend, () => ctx.requestRender(this));
    this.replay = {
      replaying: () => this.player.name(),
      now: () => this.player.now(),
      playing: () => this.player.playing(),
    };
    this.views = [
      {
        id: RECORDINGS_VIEW_ID,
        title: "Recordings",
        icon: RECORDINGS_ICON,
        section: "workspace",
        position: 45,
        markup: RECORDINGS_MARKUP,
        render: () => this.renderView(),
        opened: () => void this.refresh(),
      },
    ];
  }

  attach(): void {
    this.view = new RecordingsView(
      {
        replay: (drive) => void this.startReplay(drive.parts),
        exportCsv: (drive) =>
          void this.exporter.start(
            drive.parts.map((p) => p.name),
            this.csvForm(),
            exportName(drive),
          ),
        cancelExport: () => void this.exporter.cancel(),
        rename: (drive, label) => void this.fileAction(() => this.ctx.backend.renameRecording(drive.name, label)),
        trash: (drive) => void this.trash(drive),
        want: (rows) => void this.want(rows),
      },
      () => this.ctx.requestRender(this),
    );
    byId("recordings-folder").addEventListener(
      "click",
      () => void this.fileAction(() => this.ctx.backend.openRecordingsFolder()),
    );
    this.bar = new ReplayBar(this.player, () => this.player.stop());
    byId("recordings-refresh").addEventListener("click", () => void this.refresh());
  }

  private csvForm(): CsvForm {
    return byId<HTMLSelectElement>("csv-form").value === "one_row_per_second" ? "one_row_per_second" : "every_reading";
  }

  async connectHost(): Promise<void> {
    await this.ctx.listen("recording-export-progress", (payload) => this.exporter.progress(payload));
    // Start-up does not wait for the folder.
    void this.refresh();
  }

  enterPreview(): void {
    byId<HTMLButtonElement>("recordings-refresh").disabled = true;
    byId<HTMLButtonElement>("recordings-folder").disabled = true;
  }

  renderAlways(): void {
    this.bar?.render();
  }

  async refresh(): Promise<void> {
    if (!this.ctx.desktop) return;
    try {
      const { listed, total } = await this.listed();
      this.entries = recordingEntries(listed);
      this.total = Math.max(total, this.entries.length);
      this.listFailure = null;
    } catch (failure) {
      this.listFailure = failureText(failure);
    }
    this.ctx.requestRender(this);
  }

  private async listed(): Promise<{ listed: readonly unknown[]; total: number }> {
    if (this.wanted === Number.POSITIVE_INFINITY) {
      const listed: unknown = await this.ctx.backend.listRecordings();
      if (!Array.isArray(listed)) throw UNREADABLE_LIST;
      return { listed, total: listed.length };
    }
    const page: unknown = await this.ctx.backend.listRecordingPage(0, this.wanted);
    const { recordings, total } = (page ?? {}) as { recordings?: unknown; total?: unknown };
    if (!Array.isArray(recordings) || typeof total !== "number") throw UNREADABLE_LIST;
    return { listed: recordings, total };
  }

  private async want(rows: number): Promise<void> {
    if (rows <= this.wanted || this.entries.length >= this.total) return;
    this.wanted = rows;
    await this.refresh();
  }

  // A rename, a delete or the folder: a failure is shown with the backend's text, and the list
  // is read again, as the folder may have changed either way.
  private async fileAction(action: () => Promise<void>): Promise<void> {
    try {
      await action();
    } catch (failure) {
      this.ctx.showNotice(failureText(failure), true);
    }
    await this.refresh();
  }

  private trash(drive: Drive): Promise<void> {
    return this.fileAction(async () => {
      for (const part of drive.parts) {
        await this.ctx.backend.trashRecording(part.name);
        this.deps.trashed(part.name);
      }
    });
  }

  // The link and a replay never feed the store together: a replay waits for the link to be down.
  // The parts of one drive, in order, played as one recording.
  async startReplay(parts: readonly RecordingEntry[]): Promise<void> {
    if (this.ctx.linkBusy()) {
      this.ctx.showNotice(LINK_BUSY_TEXT, true);
      return;
    }
    const recording = playable(...parts);
    if (!recording) {
      this.ctx.showNotice(runsBackwards(...parts) ? RUNS_BACKWARDS_TEXT : NOT_PLAYABLE_TEXT, true);
      return;
    }
    // Before the load: a reconnect must not bring the link up while the recording is read.
    this.deps.replayStarted();
    if (!(await this.player.load(recording))) return;
    this.ctx.navigate(REPLAY_VIEW);
    this.player.play();
  }

  private statusLine(): { text: string; error: boolean } {
    if (!this.ctx.desktop) return { text: PREVIEW_TEXT, error: false };
    if (this.listFailure !== null) return { text: this.listFailure, error: true };
    if (this.entries.length === 0) return { text: EMPTY_TEXT, error: false };
    if (this.ctx.linkBusy()) return { text: LINK_BUSY_TEXT, error: false };
    return { text: "", error: false };
  }

  private renderView(): void {
    const status = this.statusLine();
    this.view?.render({
      drives: drivesOf(this.entries),
      unlisted: this.total - this.entries.length,
      status: status.text,
      statusError: status.error,
      canReplay: this.ctx.desktop && !this.ctx.linkBusy(),
      exporting: this.exporter.state(),
      writing: this.deps.writingFile(),
    });
  }
}
