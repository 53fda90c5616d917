// Trends: up to eight readings plotted over the last 1, 5 or 15 minutes from their history, with
// pause, scroll back and a cursor that reads every series at one time. The history is fed by the
// dispatch whether or not the view is shown; the plot is drawn only while it is.
import { byId, html, setAttr, setDisabled, setFlag, setText } from "../kit/dom";
import type { AppContext, Feature, FeatureView } from "../kit/feature";
import { formatMeasure } from "../protocol/format";
import { ReadingHistory } from "../protocol/reading-history";
import { TRENDS_MARKUP } from "./markup";
import { type PickerEntry, pickerEntries, ReadingPicker } from "./reading-picker";
import { type ChartFactory, type TrendChart, uplotChart } from "./trend-chart";
import { clockText, plotColumns, TrendSelection, TrendTimeline } from "./trend-model";

const TRENDS_ICON = "M3 3v18h18M7 15l4-5 3 3 5-7";
const VIEW_ID = "trends";
// A keyboard step of the cursor, as a share of the window (Shift: ten steps).
const CURSOR_STEP = 1 / 60;

export interface TrendsDeps {
  // Draws the plot; uPlot unless a test stands in its own.
  readonly chart?: ChartFactory;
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
  private readonly makeChart: ChartFactory;
  private chart: TrendChart | null = null;
  // The chosen readings the chart was built for: another choice builds another chart.
  private chartFor = "";
  private size: PlotSize = { width: 0, height: 0 };
  private sized = false;
  private picker: ReadingPicker | null = null;
  // Reading keys the picker lists; a sample of another one asks for the picker to be redrawn.
  private listed = new Set<string>();
  // The chosen readings the value list was built for.
  private readoutFor = "";

  constructor(
    private readonly ctx: AppContext,
    deps: TrendsDeps = {},
  ) {
    this.makeChart = deps.chart ?? uplotChart;
    this.history = new ReadingHistory(ctx.store);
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

  // While hidden, samples only go into the history; showing the view draws them.
  private sampleAdded(key: string): void {
    if (!this.shown()) return;
    if ((this.selection.has(key) && !this.timeline.paused) || !this.listed.has(key)) this.ctx.requestRender(this);
  }

  // The history started again (the live data was cleared, time went back): a paused or scrolled
  // plot would show a stretch that no longer exists.
  private cleared(): void {
    this.timeline.follow();
    this.timeline.cursor = null;
    if (this.shown()) this.ctx.requestRender(this);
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
    const latest = this.history.latestTime();
    const step = event.shiftKey ? 10 * CURSOR_STEP : CURSOR_STEP;
    const end = this.timeline.end(latest);
    switch (event.key) {
      case "ArrowLeft":
        this.timeline.moveCursor(-step, latest);
        break;
      case "ArrowRight":
        this.timeline.moveCursor(step, latest);
        break;
      case "Home":
        this.timeline.cursor = end === null ? null : end - this.timeline.windowMs;
        break;
      case "End":
        this.timeline.cursor = end;
        break;
      case "PageUp":
        this.timeline.scroll(-1, latest);
        break;
      case "PageDown":
        this.timeline.scroll(1, latest);
        break;
      case "Escape":
        this.timeline.cursor = null;
        break;
      default:
        return;
    }
    event.preventDefault();
    this.ctx.renderNow(this);
  }

  private render(): void {
    const entries = pickerEntries(this.ctx.store.readings);
    this.listed = new Set(entries.map((e) => e.key));
    this.picker?.render(entries, this.selection);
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
    const caption =
      source === "replay-held" ? "HELD" : timeline.paused ? "PAUSED" : source === "replay" ? "REPLAY" : "LIVE";
    setText(byId("trend-caption"), caption);
    setFlag(byId("trend-caption"), "live", source === "link" && !timeline.paused && latest !== null);
  }

  private renderPlot(): void {
    const chosen = this.selection.list();
    const shape = chosen.map((c) => c.key).join("\n");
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
        ...this.size,
        onPointer: (t) => {
          this.timeline.cursor = t;
          this.renderReadout();
        },
      });
      this.chartFor = shape;
      this.sized = true;
    } else if (!this.sized) {
      this.chart.resize(this.size.width, this.size.height);
      this.sized = true;
    }
    const end = this.timeline.end(this.history.latestTime()) ?? this.ctx.store.now();
    const series = chosen.map((c) => this.history.get(c.key));
    this.chart.draw(plotColumns(series, end, this.timeline.windowMs, this.size.width));
    this.chart.placeCursor(this.timeline.cursor);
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
      list.replaceChildren();
      for (const reading of chosen) {
        const row = html("li", "trend-value", list);
        html("span", `trend-swatch series-${reading.colour}`, row).setAttribute("aria-hidden", "true");
        html("span", "trend-value-name", row, reading.name);
        html("span", "trend-value-number", row);
      }
    }
    const end = this.timeline.end(this.history.latestTime());
    const at = this.timeline.cursor ?? end;
    chosen.forEach((reading, i) => {
      const series = this.history.get(reading.key);
      const value = at === null ? null : (series?.valueAt(at) ?? null);
      const row = list.children[i];
      const cell = row?.querySelector(".trend-value-number");
      if (!row || !cell) return;
      setText(cell, value === null ? "—" : `${formatMeasure(value, reading.unit)} ${reading.unit}`);
      // When the series last moved, for whoever reads the page rather than the plot.
      setAttr(row, "data-newest", series?.latest()?.t ?? "");
    });
    const time = at === null ? "—" : clockText(at);
    setText(byId("trend-time"), `${this.timeline.cursor === null ? "Newest" : "Cursor"} · ${time}`);
    byId("trend-empty").hidden = chosen.length > 0;
  }
}
