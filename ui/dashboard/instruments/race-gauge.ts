// The race gauge of engine speed and vehicle speed: a 240-degree scale in a 260 x 222 box.
import { clampFraction, formatMeasure, formatNumber } from "../../protocol/format";
import { arcPath, lineAttrs, round2, setAttr, setFlag, setStyle, setText, svg, type Point } from "../../kit/dom";
import { GAUGE_CAPTIONS, MISSING_VALUE, readingState } from "./caption";
import { drawnMeter, speakMeter } from "./instrument-frame";

const CX = 130;
const CY = 130;
const WIDTH = 260;
const HEIGHT = 222;
const TRACK_RADIUS = 120;
const TICKS = 40;
const LABELS = 8;
const SEGMENTS = 16;
const SEGMENT_GAP = 3;
const SEGMENT_HEIGHT = 6;
const SEGMENT_ROW_WIDTH = WIDTH * 0.42;
const SEGMENT_WIDTH = (SEGMENT_ROW_WIDTH - (SEGMENTS - 1) * SEGMENT_GAP) / SEGMENTS;
// Cap heights of the 26- and 14-unit value texts.
const VALUE_CAP = 19;
const VALUE_CAP_COMPACT = 10;
const NEEDLE_BODY = "232,130 123,127 111,126 111,134 123,133";

export type DrivingKey = "rpm" | "speed";

export interface RaceGaugeModel {
  readonly label: string;
  readonly max: number;
  readonly unitLabel: string;
  readonly colour: string;
  // Already in display units; null without a reading.
  readonly value: number | null;
  readonly stale: boolean;
  readonly paused: boolean;
  // Played back from a recording.
  readonly replay: boolean;
}

const radians = (degrees: number): number => (degrees * Math.PI) / 180;

export function gaugePoint(fraction: number, radius: number): Point {
  const theta = radians(150 + 240 * fraction);
  return { x: CX + radius * Math.cos(theta), y: CY + radius * Math.sin(theta) };
}

export function gaugePercent(value: number | null, max: number): number {
  return value === null ? 0 : clampFraction(value, 0, max) * 100;
}

export function needleAngle(percent: number): number {
  return 150 + 2.4 * percent;
}

export function litSegments(hasReading: boolean, percent: number): number {
  if (!hasReading) return 0;
  let lit = 0;
  while (lit < SEGMENTS && percent > (lit * 100) / SEGMENTS) lit += 1;
  return lit;
}

export function gaugeLabels(key: DrivingKey, max: number): string[] {
  const labels: string[] = [];
  for (let g = 0; g <= LABELS; g += 1) {
    if (key === "speed") labels.push(formatNumber((g * max) / LABELS));
    else labels.push(g === 0 ? "0" : `${formatNumber((g * max) / 8000)}k`);
  }
  return labels;
}

// Label g sits at 150 + 30g degrees, radius 82, baseline 4 units below the point.
export function labelPosition(g: number): Point {
  const p = gaugePoint(g / LABELS, 82);
  return { x: p.x, y: p.y + 4 };
}

export class RaceGauge {
  readonly element: HTMLElement;
  private readonly fill: SVGPathElement;
  private readonly labels: SVGTextElement[] = [];
  private readonly segments: SVGRectElement[] = [];
  private readonly needle: SVGGElement;
  private readonly value: SVGTextElement;
  private readonly unit: SVGTextElement;
  private readonly caption: SVGTSpanElement;
  private readonly captionDot: SVGTSpanElement;
  private labelMax = Number.NaN;

  constructor(
    private readonly key: DrivingKey,
    compact: boolean,
  ) {
    const { element, root } = drawnMeter("race-gauge", `0 0 ${WIDTH} ${HEIGHT}`);
    this.element = element;
    const [start, end] = [gaugePoint(0, TRACK_RADIUS), gaugePoint(1, TRACK_RADIUS)];
    const arc = arcPath(start, end, TRACK_RADIUS, true);
    svg("path", { class: "rg-track", d: arc }, root);
    const fill = { class: "rg-fill", d: arc, pathLength: 100, "stroke-dasharray": "0 100" };
    this.fill = svg("path", fill, root);

    const ticks = svg("g", { class: "rg-ticks" }, root);
    for (let g = 0; g <= TICKS; g += 1) {
      const major = g % 5 === 0;
      const from = gaugePoint(g / TICKS, major ? 98 : 104);
      const to = gaugePoint(g / TICKS, 110);
      const tick = svg("line", lineAttrs(from, to), ticks);
      tick.setAttribute("class", major ? "rg-tick-major" : "rg-tick-minor");
    }

    const labels = svg("g", { class: "rg-labels" }, root);
    for (let g = 0; g <= LABELS; g += 1) {
      const at = labelPosition(g);
      this.labels.push(svg("text", { x: round2(at.x), y: round2(at.y) }, labels));
    }

    if (key === "rpm" && !compact) {
      const left = (WIDTH - SEGMENT_ROW_WIDTH) / 2;
      const row = svg(
        "g",
        {
          class: "rg-segments",
          transform: `translate(${round2(left)} ${round2(HEIGHT * 0.31)}) skewX(-12)`,
        },
        root,
      );
      for (let i = 0; i < SEGMENTS; i += 1) {
        this.segments.push(
          svg(
            "rect",
            {
              x: round2(i * (SEGMENT_WIDTH + SEGMENT_GAP)),
              y: -SEGMENT_HEIGHT / 2,
              width: round2(SEGMENT_WIDTH),
              height: SEGMENT_HEIGHT,
            },
            row,
          ),
        );
      }
    }

    this.needle = svg("g", { class: "rg-needle" }, root);
    // The soft shadow is a copy of the body 2 units lower with a faint wide edge: a blur filter
    // would be worked out again on every move of the needle, and costs the window more than the
    // rest of the dashboard's drawing.
    svg("polygon", { class: "rg-needle-shadow", points: NEEDLE_BODY, transform: "translate(0 2)" }, this.needle);
    svg("polygon", { class: "rg-needle-body", points: NEEDLE_BODY }, this.needle);
    svg("line", { class: "rg-needle-highlight", x1: 137, y1: CY, x2: 223, y2: CY }, this.needle);
    svg("circle", { class: "rg-hub", cx: CX, cy: CY, r: 9 }, root);
    svg("circle", { class: "rg-hub-dot", cx: CX, cy: CY, r: 3 }, root);

    // The value's top edge sits at 68 % (66 % when compact); baselines are one cap height lower.
    const top = HEIGHT * (compact ? 0.66 : 0.68);
    const valueY = round2(top + (compact ? VALUE_CAP_COMPACT : VALUE_CAP));
    this.value = svg("text", { class: "rg-value", x: CX, y: valueY }, root);
    const unitY = round2(valueY + (compact ? 8 : 13));
    this.unit = svg("text", { class: "rg-unit", x: CX, y: unitY }, root);

    const status = svg("text", { class: "rg-status", x: CX, y: round2(HEIGHT * 0.95) });
    if (!compact) root.appendChild(status);
    this.caption = svg("tspan", {}, status);
    this.captionDot = svg("tspan", { class: "rg-status-dot", dx: 5 }, status);
    this.captionDot.textContent = "●";
  }

  update(model: RaceGaugeModel): void {
    const hasReading = model.value !== null;
    const percent = gaugePercent(model.value, model.max);
    const state = readingState(hasReading, model.stale, model.paused, model.replay);

    setAttr(this.fill, "stroke-dasharray", `${round2(percent)} 100`);
    const fillColour = model.stale && hasReading ? "var(--text-muted)" : model.colour;
    setStyle(this.fill, "stroke", fillColour);

    if (this.labelMax !== model.max) {
      this.labelMax = model.max;
      const labels = gaugeLabels(this.key, model.max);
      this.labels.forEach((label, g) => {
        setText(label, labels[g] ?? "");
      });
    }

    const lit = litSegments(hasReading, percent);
    this.segments.forEach((segment, i) => {
      setFlag(segment, "lit", i < lit);
    });

    setAttr(this.needle, "transform", `rotate(${round2(needleAngle(percent))} ${CX} ${CY})`);
    // Without a reading nothing points anywhere, not even at zero.
    setAttr(this.needle, "visibility", hasReading ? "visible" : "hidden");
    const text = model.value === null ? MISSING_VALUE : formatMeasure(model.value, model.unitLabel);
    setText(this.value, text);
    setText(this.unit, model.unitLabel);
    setText(this.caption, GAUGE_CAPTIONS[state]);
    setAttr(this.captionDot, "class", `rg-status-dot state-${state}`);

    speakMeter(this.element, model.label, { low: 0, high: model.max }, model.value, model.unitLabel);
  }
}
