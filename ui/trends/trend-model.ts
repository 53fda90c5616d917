// What the Trends view shows, without the page: the chosen readings, the time window and where
// it ends, the cursor, and the columns the chart draws from the history.
import { HISTORY_SPAN_MS, type Sample } from "../protocol/reading-history";

// What the plot reads of a series (a reading's history, or a recorded drive laid over it): its
// samples in time order.
export interface PlotSeries {
  readonly size: number;
  at(index: number): Sample | undefined;
  firstFrom(t: number): number;
}

export const TREND_WINDOWS = [
  { ms: 60_000, label: "1 min" },
  { ms: 5 * 60_000, label: "5 min" },
  { ms: 15 * 60_000, label: "15 min" },
] as const;

// One colour token per series; more would be hard to tell apart.
export const MAX_TRENDS = 8;

export interface ReadingChoice {
  // The live store's key for the reading (ECU, PID and the reading's own key).
  readonly key: string;
  // As a recording names it: the ECU and PID as the program shows them ("7E8", "0C"; no PID for
  // a computed reading) and the reading's own key ("rpm").
  readonly ecu: string;
  readonly pid: string;
  readonly readingKey: string;
  readonly name: string;
  // As shown: in the driver's chosen units.
  readonly unit: string;
  // The unit the store and the history keep it in.
  readonly sourceUnit: string;
}

// A chosen reading keeps its colour (1 to MAX_TRENDS) while it stays chosen.
export interface ChosenReading extends ReadingChoice {
  readonly colour: number;
}

export class TrendSelection {
  private chosen: ChosenReading[] = [];
  // Chosen readings whose line the legend hides.
  private readonly hiddenKeys = new Set<string>();

  list(): readonly ChosenReading[] {
    return this.chosen;
  }

  has(key: string): boolean {
    return this.chosen.some((c) => c.key === key);
  }

  full(): boolean {
    return this.chosen.length >= MAX_TRENDS;
  }

  // Adds or removes a reading; false when it cannot be added because the selection is full.
  toggle(reading: ReadingChoice): boolean {
    if (this.has(reading.key)) {
      this.chosen = this.chosen.filter((c) => c.key !== reading.key);
      this.hiddenKeys.delete(reading.key);
      return true;
    }
    if (this.full()) return false;
    const used = new Set(this.chosen.map((c) => c.colour));
    let colour = 1;
    while (used.has(colour)) colour += 1;
    this.chosen = [...this.chosen, { ...reading, colour }];
    return true;
  }

  hidden(key: string): boolean {
    return this.hiddenKeys.has(key);
  }

  // Hides a chosen reading's line, or shows it again.
  toggleHidden(key: string): void {
    if (!this.has(key)) return;
    if (!this.hiddenKeys.delete(key)) this.hiddenKeys.add(key);
  }

  // The chosen readings shown in other units: each keeps its colour and place.
  relabel(unitOf: (reading: ChosenReading) => string): void {
    this.chosen = this.chosen.map((c) => ({ ...c, unit: unitOf(c) }));
  }

  // The units of the chosen readings, in choice order: one axis each.
  units(): string[] {
    return [...new Set(this.chosen.map((c) => c.unit))];
  }
}

// Which stretch of time is shown: the last `windowMs` up to the newest sample while following,
// or up to a fixed end while paused or scrolled back.
export class TrendTimeline {
  windowMs: number = TREND_WINDOWS[0].ms;
  private pausedAt: number | null = null;
  // The time the cursor reads, or null when it is not placed.
  cursor: number | null = null;

  get paused(): boolean {
    return this.pausedAt !== null;
  }

  end(latest: number | null): number | null {
    return this.pausedAt ?? latest;
  }

  pause(latest: number | null): void {
    this.pausedAt ??= latest;
  }

  follow(): void {
    this.pausedAt = null;
  }

  // Half a window back (-1) or forward (+1), pausing; never before the history's reach nor past
  // its newest sample.
  scroll(direction: -1 | 1, latest: number | null): void {
    if (latest === null) return;
    const from = this.pausedAt ?? latest;
    const earliest = latest - HISTORY_SPAN_MS + this.windowMs;
    this.pausedAt = Math.min(latest, Math.max(earliest, from + (direction * this.windowMs) / 2));
  }

  // Moves the cursor by `fraction` of the window, starting from the window's end; kept inside it.
  moveCursor(fraction: number, latest: number | null): void {
    const end = this.end(latest);
    if (end === null) return;
    const from = this.cursor ?? end;
    this.cursor = Math.min(end, Math.max(end - this.windowMs, from + fraction * this.windowMs));
  }

  // A key pressed on the plot: the arrows move the cursor by `step` of the window, Home and End
  // put it at the window's ends, the page keys scroll and Escape takes the cursor away. False
  // for any other key.
  key(key: string, step: number, latest: number | null): boolean {
    const end = this.end(latest);
    switch (key) {
      case "ArrowLeft":
        this.moveCursor(-step, latest);
        return true;
      case "ArrowRight":
        this.moveCursor(step, latest);
        return true;
      case "Home":
        this.cursor = end === null ? null : end - this.windowMs;
        return true;
      case "End":
        this.cursor = end;
        return true;
      case "PageUp":
        this.scroll(-1, latest);
        return true;
      case "PageDown":
        this.scroll(1, latest);
        return true;
      case "Escape":
        this.cursor = null;
        return true;
      default:
        return false;
    }
  }
}

// The columns a chart draws: shared times (ms) and one value column per series, null where a
// series has no sample. A column covers `windowMs / columns` and holds the last sample in it,
// so the drawing costs the same however fast the readings come.
export interface PlotColumns {
  readonly x: number[];
  readonly ys: (number | null)[][];
  readonly min: number;
  readonly max: number;
}

export function plotColumns(
  series: readonly (PlotSeries | undefined)[],
  end: number,
  windowMs: number,
  columns: number,
  // Per series, the figure as shown (the driver's units); a figure that has none is a gap.
  shown: readonly ((v: number) => number)[] = [],
): PlotColumns {
  const count = Math.max(1, Math.floor(columns));
  const start = end - windowMs;
  const step = windowMs / count;
  const x = Array.from({ length: count }, (_, i) => start + (i + 1) * step);
  const ys = series.map((s, n) => {
    const column: (number | null)[] = new Array(count).fill(null);
    if (!s) return column;
    const convert = shown[n] ?? ((v: number) => v);
    for (let i = s.firstFrom(start); i < s.size; i++) {
      const sample = s.at(i)!;
      if (sample.t > end) break;
      const slot = Math.min(count - 1, Math.max(0, Math.ceil((sample.t - start) / step) - 1));
      const y = convert(sample.v);
      column[slot] = Number.isFinite(y) ? y : null;
    }
    return column;
  });
  return { x, ys, min: start, max: end };
}

// Whether a plot of `columns` columns drawn with its window ending at `drawnEnd` changes when the
// window ends at `end` instead: only a move of at least one column's time (a pixel of its width)
// shifts what it shows; a smaller one waits for the samples that complete the move.
export function movesPlot(drawnEnd: number | null, end: number, windowMs: number, columns: number): boolean {
  if (drawnEnd === null) return true;
  return Math.abs(end - drawnEnd) >= windowMs / Math.max(1, Math.floor(columns));
}

// A time on the computer's clock as the plot and its values show it: 24-hour local time.
export function clockText(t: number): string {
  return new Date(t).toTimeString().slice(0, 8);
}
