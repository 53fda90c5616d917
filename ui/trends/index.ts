// Trends: up to eight readings plotted over the last 1, 5 or 15 minutes from their history, with
// pause, scroll back and a cursor that reads every series at one time. The history is fed by the
// dispatch whether or not the view is shown; the plot is drawn only while it is.
import { byId, setAttr, setDisabled, setFlag, setText } from "../kit/dom";
import type { AppContext, Feature, FeatureView } from "../kit/feature";
import { CATALOGUE_UNITS, type DisplayUnits, toShown, unitMapping } from "../kit/units";
import { ReadingHistory } from "../protocol/reading-history";
import { TRENDS_MARKUP } from "./markup";
import { type PickerEntry, pickerEntries, ReadingPicker, searchEntries } from "./reading-picker";
import { buildReadout, showReadoutRow } from "./trend-readout";
import { type ChartFactory, type TrendChart, uplotChart } from "./trend-chart";
import { failureText } from "../kit/failure";
import { type ComparedDrive, loadDrive, recordingOptions } from "./compare-drive";
import { saveTrendFile, trendCsv } from "./trend-export";
import {
  clockText,
  movesPlot,
  type PlotSeries,
  plotColumns,
  type ReadingChoice,
  TrendSelection,
  TrendTimeline,
} from "./trend-model";
import { shownSpan, type TimeSpan, TrendZoom } from "./trend-zoom";

const TRENDS_ICON = "M3 3v18h18M7 15l4-5 3 3 5-7";
const VIEW_ID = "trends";
// A keyboard step of the cursor, as a share of the window (Shift: ten steps).
const CURSOR_STEP = 1 / 60;

export interface TrendsDeps {
  // Draws the plot; uPlot unless a test stands in its own.
  readonly chart?: ChartFactory;
  // The units the driver chose for the dashboard; the catalogue's without one.
  readonly units?: () => DisplayUnits;
}

interface PlotSize {
  width: number;
  height: number;
}

export class TrendsFeature implements Feature {
  readonly views: readonly FeatureView[];
  readonly consumer: ReadingHistory;
  private readonly history: ReadingHistory;
  private readonly selection = new TrendSelection();
  private readonly timeline = new TrendTimeline();
  private readonly zoom = new TrendZoom();
  private search = "";
  private compared: ComparedDrive | null = null;
  // The start of the span shown when the drive was chosen: the drive is laid no earlier, so a
  // history longer than the window does not put it out of sight.
  private compareAnchor = 0;
  private compareStatus = "";
  private readonly makeChart: ChartFactory;
  private chart: TrendChart | null = null;
  // The chosen readings the chart was built for: another choice builds another chart.
  private chartFor = "";
  private size: PlotSize = { width: 0, height: 0 };
  private sized = false;
  // Where the drawn plot's window ends; null before the first draw of a chart.
  private drawnEnd: number | null = null;
  private picker: ReadingPicker | null = null;
  // Reading keys the picker lists; a sample of another one asks for the picker to be redrawn.
  private listed = new Set<string>();
  // The chosen readings the value list was built for.
  private readoutFor = "";
  private readonly units: () => DisplayUnits;
  // The units the chart and values were drawn in: others rebuild them.
  private unitsFor = "";

  constructor(
    private readonly ctx: AppContext,
    deps: TrendsDeps = {},
  ) {
    this.makeChart = deps.chart ?? uplotChart;
    this.units = deps.units ?? (() => CATALOGUE_UNITS);
    this.history = new ReadingHistory(ctx.store, (key) => this.selection.has(key));
    this.consumer = this.history;
    this.views = [
      {
        id: VIEW_ID,
        title: "Trends",
        icon: TRENDS_ICON,
        section: "workspace",
        position: 22,
        markup: TRENDS_MARKUP,
        render: () => this.render(),
        opened: () => void this.listDrives(),
      },
    ];
  }

  attach(): void {
    this.history.subscribe((key) => (key === null ? this.cleared() : this.sampleAdded(key)));
    this.picker = new ReadingPicker(byId("trend-choices"), (entry) => this.toggle(entry));
    for (const button of document.querySelectorAll<HTMLButtonElement>("#trends [data-window]")) {
      button.addEventListener("click", () => {
        this.timeline.windowMs = Number(button.dataset.window);
        this.ctx.renderNow(this);
      });
    }
    byId("trend-pause").addEventListener("click", () => {
      if (this.timeline.paused) this.timeline.follow();
      else this.timeline.pause(this.history.latestTime());
      this.ctx.renderNow(this);
    });
    const search = byId<HTMLInputElement>("trend-search");
    search.addEventListener("input", () => {
      this.search = search.value;
      this.ctx.renderNow(this);
    });
    const drive = byId<HTMLSelectElement>("trend-compare-drive");
    drive.addEventListener("change", () => void this.compare(drive.value));
    const offset = byId<HTMLInputElement>("trend-offset");
    offset.addEventListener("input", () => {
      const seconds = Number(offset.value);
      if (this.compared && Number.isFinite(seconds)) this.compared.offsetMs = seconds * 1000;
      this.ctx.renderNow(this);
    });
    byId("trend-export-csv").addEventListener("click", () => void this.exportCsv());
    byId("trend-export-png").addEventListener("click", () => void this.exportPng());
    byId("trend-readout").addEventListener("click", (event) => {
      const target = event.target as Element;
      const row = target.closest<HTMLElement>("[data-key]");
      if (!target.closest(".trend-value-toggle") || !row?.dataset.key) return;
      this.selection.toggleHidden(row.dataset.key);
      this.ctx.renderNow(this);
    });
    byId("trend-earlier").addEventListener("click", () => this.scroll(-1));
    byId("trend-later").addEventListener("click", () => this.scroll(1));
    const plot = byId("trend-plot");
    plot.addEventListener("keydown", (event) => this.key(event));
    new ResizeObserver(([entry]) => {
      const width = Math.floor(entry!.contentRect.width);
      const height = Math.floor(entry!.contentRect.height);
      // A hidden view measures 0: it keeps the size it had when shown.
      if (width === 0 || (width === this.size.width && height === this.size.height)) return;
      this.size = { width, height };
      this.sized = false;
      this.ctx.requestRender(this);
    }).observe(plot);
  }

  private shown(): boolean {
    return this.ctx.currentView() === VIEW_ID;
  }

  // While hidden, samples only go into the history; showing the view draws them. A sample of a
  // plotted reading is drawn once the plot moves by a pixel.
  private sampleAdded(key: string): void {
    if (!this.shown()) return;
    if (!this.listed.has(key)) {
      this.ctx.requestRender(this);
      return;
    }
    if (!this.selection.has(key) || this.timeline.paused) return;
    const latest = this.history.latestTime();
    if (latest !== null && movesPlot(this.drawnEnd, latest, this.timeline.windowMs, this.size.width)) {
      this.ctx.requestRender(this);
    }
  }

  // The history started again (the live data was cleared, time went back): a paused or scrolled
  // plot would show a stretch that no longer exists.
  private cleared(): void {
    this.zoom.reset();
    this.timeline.follow();
    this.timeline.cursor = null;
    if (this.shown()) this.ctx.requestRender(this);
  }

  // The recordings to compare with, newest first, by the names they are listed by.
  private async listDrives(): Promise<void> {
    if (!this.ctx.desktop) return;
    try {
      const listed = await this.ctx.backend.listRecordings();
      const select = byId<HTMLSelectElement>("trend-compare-drive");
      const keep = select.value;
      select.replaceChildren(...recordingOptions(listed));
      select.value = keep;
    } catch (failure) {
      this.compareStatus = failureText(failure);
      this.ctx.requestRender(this);
    }
  }

  private async compare(name: string): Promise<void> {
    this.compared = null;
    this.compareStatus = name === "" ? "" : `Reading ${name}…`;
    this.ctx.renderNow(this);
    if (name === "") return;
    try {
      const drive = await loadDrive(this.ctx.backend, name, (ecu, pid, key) =>
        this.ctx.store.readingKey(ecu, pid, key),
      );
      if (byId<HTMLSelectElement>("trend-compare-drive").value !== name) return;
      drive.offsetMs = (Number(byId<HTMLInputElement>("trend-offset").value) || 0) * 1000;
      this.compared = drive;
      this.compareAnchor = this.span().start;
      this.compareStatus = `Dashed: ${name}, aligned at its start`;
    } catch (failure) {
      this.compareStatus = failureText(failure);
    }
    this.ctx.renderNow(this);
  }

  // Where the compared drive's start is laid: the start of the chosen readings' history, or the
  // start of the span shown when the drive was chosen if that is later.
  private baseStart(): number | null {
    let start: number | null = null;
    for (const reading of this.selection.list()) {
      const first = this.history.get(reading.key)?.at(0)?.t;
      if (first !== undefined && (start === null || first < start)) start = first;
    }
    return start === null ? null : Math.max(start, this.compareAnchor);
  }

  private toggle(entry: PickerEntry): void {
    this.selection.toggle(entry);
    this.ctx.renderNow(this);
  }

  private scroll(direction: -1 | 1): void {
    this.timeline.scroll(direction, this.history.latestTime());
    this.ctx.renderNow(this);
  }

  private key(event: KeyboardEvent): void {
    const step = event.shiftKey ? 10 * CURSOR_STEP : CURSOR_STEP;
    if (!this.timeline.key(event.key, step, this.history.latestTime())) return;
    event.preventDefault();
    this.ctx.renderNow(this);
  }

  private render(): void {
    const units = this.units();
    const unitsKey = JSON.stringify(units);
    if (unitsKey !== this.unitsFor) {
      this.unitsFor = unitsKey;
      this.selection.relabel((c) => unitMapping(c.sourceUnit, units).unit);
      this.chartFor = "";
      this.readoutFor = "";
    }
    const entries = pickerEntries(this.ctx.store.readings, units);
    this.listed = new Set(entries.map((e) => e.key));
    this.picker?.render(searchEntries(entries, this.search, this.selection), this.selection);
    this.renderControls();
    this.renderPlot();
    this.renderReadout();
  }

  private renderControls(): void {
    const { timeline } = this;
    const latest = this.history.latestTime();
    for (const button of document.querySelectorAll<HTMLButtonElement>("#trends [data-window]")) {
      setAttr(button, "aria-pressed", String(Number(button.dataset.window) === timeline.windowMs));
    }
    setText(byId("trend-pause"), timeline.paused ? "Follow live" : "Pause");
    setDisabled(byId<HTMLButtonElement>("trend-pause"), latest === null && !timeline.paused);
    setDisabled(byId<HTMLButtonElement>("trend-earlier"), latest === null);
    setDisabled(byId<HTMLButtonElement>("trend-later"), !timeline.paused || timeline.end(latest) === latest);
    // A recording played back is never live: its plot says REPLAY, or HELD once it stops.
    const source = this.ctx.dataSource();
    const zoomed = this.zoom.span !== null;
    const caption = zoomed
      ? "ZOOMED"
      : source === "replay-held"
        ? "HELD"
        : timeline.paused
          ? "PAUSED"
          : source === "replay"
            ? "REPLAY"
            : "LIVE";
    setText(byId("trend-caption"), caption);
    setFlag(byId("trend-caption"), "live", source === "link" && !zoomed && !timeline.paused && latest !== null);
    const empty = this.selection.list().length === 0;
    setDisabled(byId<HTMLButtonElement>("trend-export-csv"), empty || !this.ctx.desktop);
    setDisabled(byId<HTMLButtonElement>("trend-export-png"), empty || !this.ctx.desktop);
    setText(byId("trend-compare-status"), this.compareStatus);
  }

  private renderPlot(): void {
    const chosen = this.selection.list();
    const compared = this.compared;
    const shape = `${chosen.map((c) => c.key).join("\n")}${compared ? "\ncompared" : ""}`;
    if (!this.sized) this.measure();
    if (this.chart && shape !== this.chartFor) {
      this.chart.destroy();
      this.chart = null;
    }
    if (chosen.length === 0 || this.size.width === 0) return;
    if (!this.chart) {
      this.chart = this.makeChart(byId("trend-plot"), {
        readings: chosen,
        units: this.selection.units(),
        compare: compared !== null,
        ...this.size,
        onPointer: (t) => {
          this.timeline.cursor = t;
          this.renderReadout();
        },
        onZoom: (start, end) => {
          if (this.zoom.zoomTo(start, end)) this.ctx.renderNow(this);
        },
        onReset: () => {
          this.zoom.reset();
          this.ctx.renderNow(this);
        },
      });
      this.chartFor = shape;
      this.sized = true;
    } else if (!this.sized) {
      this.chart.resize(this.size.width, this.size.height);
      this.sized = true;
    }
    const span = this.span();
    const series: (PlotSeries | undefined)[] = chosen.map((c) => this.history.get(c.key));
    if (compared) {
      const base = this.baseStart() ?? compared.startMs;
      for (const c of chosen) series.push(compared.series(c.key, base));
    }
    const shown = chosen.map((c) => this.shownOf(c));
    if (compared) shown.push(...shown);
    this.chart.draw(plotColumns(series, span.end, span.end - span.start, this.size.width, shown));
    chosen.forEach((c, i) => {
      const show = !this.selection.hidden(c.key);
      this.chart?.showSeries(i, show);
      if (compared) this.chart?.showSeries(i + chosen.length, show);
    });
    this.drawnEnd = span.end;
    this.chart.placeCursor(this.timeline.cursor);
  }

  private shownOf(reading: ReadingChoice): (v: number) => number {
    const mapping = unitMapping(reading.sourceUnit, this.units());
    return (v) => toShown(mapping, v);
  }

  // The span plotted: the zoomed one, else the window.
  private span(): TimeSpan {
    const end = this.timeline.end(this.history.latestTime()) ?? this.ctx.store.now();
    return shownSpan(this.zoom.span, end, this.timeline.windowMs);
  }

  // The visible span's samples of the lines shown, to a CSV file chosen in the dialog.
  private async exportCsv(): Promise<void> {
    const shown = this.selection
      .list()
      .filter((reading) => !this.selection.hidden(reading.key))
      .map((reading) => ({ reading, series: this.history.get(reading.key), shown: this.shownOf(reading) }));
    const { text, rows } = trendCsv(shown, this.span());
    await this.save("csv", text, "utf8", `Exported ${rows} samples`);
  }

  private async exportPng(): Promise<void> {
    const url = this.chart?.png();
    if (!url) {
      this.ctx.showNotice("Choose readings to plot before exporting the chart.", true);
      return;
    }
    await this.save("png", url.slice(url.indexOf(",") + 1), "base64", "Exported the chart");
  }

  private async save(extension: string, text: string, encoding: "utf8" | "base64", done: string): Promise<void> {
    await saveTrendFile(this.ctx, this.span().start, { extension, text, encoding, done });
  }

  // The plot's box before the first resize report.
  private measure(): void {
    if (this.size.width > 0) return;
    const plot = byId("trend-plot");
    this.size = { width: plot.clientWidth, height: plot.clientHeight };
  }

  // Every chosen reading's value at the cursor, or at the window's end without one.
  private renderReadout(): void {
    const chosen = this.selection.list();
    const list = byId("trend-readout");
    const shape = chosen.map((c) => c.key).join("\n");
    if (shape !== this.readoutFor) {
      this.readoutFor = shape;
      buildReadout(list, chosen);
    }
    const at = this.timeline.cursor ?? (this.history.latestTime() === null ? null : this.span().end);
    chosen.forEach((reading, i) => {
      const series = this.history.get(reading.key);
      const stored = at === null ? null : (series?.valueAt(at) ?? null);
      const value = stored === null ? null : this.shownOf(reading)(stored);
      const row = list.children[i];
      if (row) showReadoutRow(row, reading, value, series?.latest()?.t ?? null, this.selection.hidden(reading.key));
    });
    const time = at === null ? "—" : clockText(at);
    setText(byId("trend-time"), `${this.timeline.cursor === null ? "Newest" : "Cursor"} · ${time}`);
    byId("trend-empty").hidden = chosen.length > 0;
  }
}
