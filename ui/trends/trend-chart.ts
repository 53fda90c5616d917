// The chart behind the Trends view, drawn by uPlot: one line per chosen reading on a shared time
// axis, one value axis per unit, colours and fonts from the design tokens.
import uPlot from "uplot";
import { chartImage, type LegendEntry } from "./chart-image";
import { type ChosenReading, clockText, type PlotColumns } from "./trend-model";

export interface ChartSpec {
  readonly readings: readonly ChosenReading[];
  readonly units: readonly string[];
  // A recorded drive is laid over the readings: each gets a second, dashed line in its colour.
  readonly compare: boolean;
  readonly width: number;
  readonly height: number;
  // The pointer moved over the plot (the time under it) or left it (null).
  onPointer(t: number | null): void;
  // A span dragged out on the plot, and a double click on it.
  onZoom(start: number, end: number): void;
  onReset(): void;
}

export interface TrendChart {
  draw(columns: PlotColumns): void;
  resize(width: number, height: number): void;
  // Shows the cursor at time `t`, or hides it.
  placeCursor(t: number | null): void;
  // Hides or shows the line at `index`: the plotted readings first, then their compared lines.
  showSeries(index: number, show: boolean): void;
  // The plot as it is drawn, on an opaque background with a legend of the lines shown, as a PNG
  // data URL.
  png(): string;
  destroy(): void;
}

export type ChartFactory = (container: HTMLElement, spec: ChartSpec) => TrendChart;

function tokens(): (name: string) => string {
  const style = getComputedStyle(document.documentElement);
  return (name) => style.getPropertyValue(name).trim();
}

function options(spec: ChartSpec): uPlot.Options {
  const token = tokens();
  const grid = { stroke: token("--border"), width: 1 };
  const font = `11px ${token("--font-mono")}`;
  const axis = { stroke: token("--text-muted"), grid, ticks: { ...grid, size: 4 }, font, labelFont: font };
  const scaleOf = (unit: string) => `y${spec.units.indexOf(unit)}`;
  const scales: uPlot.Scales = { x: { time: true, auto: false } };
  for (const unit of spec.units) scales[scaleOf(unit)] = { auto: true };
  return {
    width: spec.width,
    height: spec.height,
    ms: 1,
    legend: { show: false },
    // A drag selects a span to zoom to; the selection is handed on, not kept.
    cursor: { drag: { x: true, y: false, setScale: false }, y: false, points: { size: 7 } },
    scales,
    series: [
      {},
      ...spec.readings.map((reading) => ({
        label: reading.name,
        scale: scaleOf(reading.unit),
        stroke: token(`--series-${reading.colour}`),
        width: 1.5,
        spanGaps: true,
        points: { show: false },
      })),
      ...(spec.compare ? spec.readings : []).map((reading) => ({
        label: `${reading.name} (compared)`,
        scale: scaleOf(reading.unit),
        stroke: token(`--series-${reading.colour}`),
        width: 1.5,
        dash: [6, 4],
        spanGaps: true,
        points: { show: false },
      })),
    ],
    axes: [
      { ...axis, space: 80, values: (_, splits) => splits.map(clockText) },
      ...spec.units.map((unit, i) => ({
        ...axis,
        scale: scaleOf(unit),
        side: i % 2 === 0 ? 3 : 1,
        label: unit,
        size: 56,
        // Only the first value axis draws grid lines: several grids on one plot are noise.
        grid: { ...grid, show: i === 0 },
      })),
    ],
    hooks: {
      setSelect: [
        (u) => {
          const { left, width } = u.select;
          if (width > 0) spec.onZoom(u.posToVal(left, "x"), u.posToVal(left + width, "x"));
          u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
        },
      ],
      setCursor: [
        (u) => {
          const left = u.cursor.left ?? -1;
          spec.onPointer(left < 0 ? null : u.posToVal(left, "x"));
        },
      ],
    },
  };
}

// Each line's legend entry, in series order: the readings, then their compared lines.
function legendEntries(spec: ChartSpec): LegendEntry[] {
  const token = tokens();
  const entry = (reading: ChosenReading, dashed: boolean): LegendEntry => ({
    label: `${reading.name}${reading.unit ? ` (${reading.unit})` : ""}${dashed ? " · compared drive" : ""}`,
    colour: token(`--series-${reading.colour}`),
    dashed,
  });
  return [
    ...spec.readings.map((reading) => entry(reading, false)),
    ...(spec.compare ? spec.readings : []).map((reading) => entry(reading, true)),
  ];
}

export const uplotChart: ChartFactory = (container, spec) => {
  const plot = new uPlot(options(spec), [[]], container);
  plot.over.addEventListener("dblclick", () => spec.onReset());
  const legend = legendEntries(spec);
  const hidden = new Set<number>();
  return {
    draw(columns) {
      plot.batch(() => {
        plot.setData([columns.x, ...columns.ys] as uPlot.AlignedData, true);
        plot.setScale("x", { min: columns.min, max: columns.max });
      });
    },
    resize(width, height) {
      plot.setSize({ width, height });
    },
    placeCursor(t) {
      const left = t === null ? -10 : plot.valToPos(t, "x");
      plot.setCursor({ left, top: t === null ? -10 : plot.over.clientHeight / 2 }, false);
    },
    showSeries(index, show) {
      plot.setSeries(index + 1, { show });
      if (show) hidden.delete(index);
      else hidden.add(index);
    },
    png() {
      const token = tokens();
      return chartImage(
        plot.ctx.canvas,
        uPlot.pxRatio,
        legend.filter((_, i) => !hidden.has(i)),
        { background: token("--surface-inset"), text: token("--foreground"), font: `12px ${token("--font-sans")}` },
      );
    },
    destroy() {
      plot.destroy();
    },
  };
};
