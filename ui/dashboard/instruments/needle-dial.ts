// The needle dial: a half-circle scale in a 240 x 132 box with its value line below, 240 x 180
// in all.
import { clampFraction, formatMeasure, formatNumber } from "../../protocol/format";
import { arcPath, lineAttrs, round2, setAttr, setFlag, setText, svg, type Point } from "../../kit/dom";
import { type DisplayUnits, toShown, unitMapping } from "../../kit/units";
import { MISSING_VALUE } from "./caption";
import { drawnMeter, speakMeter } from "./instrument-frame";

const CX = 120;
const CY = 112;
const RADIUS = 94;
const FUEL_RESERVE = 0.15;
const FUEL_LOW = 15;

export interface NeedleDialModel {
  readonly key: string;
  readonly label: string;
  // Bounds and tick labels in the widget's own unit.
  readonly low: number;
  readonly high: number;
  readonly specUnit: string;
  readonly tickLabels: readonly string[];
  readonly units: DisplayUnits;
  // Already in the selected unit; null without a reading.
  readonly value: number | null;
  readonly stale: boolean;
}

export interface DialScale {
  readonly low: number;
  readonly high: number;
  readonly unitLabel: string;
  readonly tickLabels: string[];
  readonly fraction: number;
  readonly amber: boolean;
}

// Dials are drawn in the selected unit (temperatures, pressures): bounds, tick labels and the
// resting position.
export function dialScale(model: NeedleDialModel): DialScale {
  const mapping = unitMapping(model.specUnit, model.units);
  // Temperature ticks are worked out (and grouped) in either unit; others only when converted.
  const converted = mapping.scale !== 1 || mapping.offset !== 0 || model.specUnit === "°C";
  const convert = (x: number): number => toShown(mapping, x);
  const low = convert(model.low);
  const high = convert(model.high);
  const unitLabel = mapping.unit;
  const tickLabels = model.tickLabels.map((label) => {
    if (!converted) return label;
    const n = Number(label);
    return Number.isFinite(n) && label.trim() !== "" ? formatNumber(convert(n)) : label;
  });
  // Without a reading the needle rests at zero of the catalogue unit (32 on a Fahrenheit scale).
  const at = model.value ?? convert(0);
  const amber = model.key === "fuel" && model.value !== null && model.value <= FUEL_LOW;
  return { low, high, unitLabel, tickLabels, fraction: clampFraction(at, low, high), amber };
}

export function dialPoint(fraction: number, radius: number): Point {
  const theta = ((180 + 180 * fraction) * Math.PI) / 180;
  return { x: CX + radius * Math.cos(theta), y: CY + radius * Math.sin(theta) };
}

function arc(a: number, b: number): string {
  return arcPath(dialPoint(a, RADIUS), dialPoint(b, RADIUS), RADIUS, false);
}

export class NeedleDial {
  readonly element: HTMLElement;
  private readonly fill: SVGPathElement;
  private readonly ticks: SVGGElement;
  private readonly labels: SVGTextElement[] = [];
  private readonly needle: SVGLineElement;
  private readonly value: SVGTSpanElement;
  private readonly unit: SVGTSpanElement;

  constructor(key: string) {
    const { element, root } = drawnMeter("needle-dial", "0 0 240 180");
    this.element = element;
    const width = key === "voltage" ? 3 : 7;
    svg("path", { class: "nd-track", d: arc(0, 1), "stroke-width": width }, root);
    if (key === "fuel") svg("path", { class: "nd-reserve", d: arc(0, FUEL_RESERVE) }, root);
    this.fill = svg(
      "path",
      {
        class: "nd-fill",
        d: arc(0, 1),
        pathLength: 100,
        "stroke-width": width,
        "stroke-dasharray": "0 100",
      },
      root,
    );
    this.ticks = svg("g", { class: "nd-ticks" }, root);
    this.needle = svg("line", { class: "nd-needle", x1: CX, y1: CY, x2: CX, y2: CY }, root);
    svg("circle", { class: "nd-hub", cx: CX, cy: CY, r: 5 }, root);
    const line = svg("text", { class: "nd-value-line", x: CX, y: 162 }, root);
    this.value = svg("tspan", { class: "nd-value" }, line);
    this.unit = svg("tspan", { class: "nd-unit", dx: 6 }, line);
  }

  // Tick marks depend only on how many labels there are; they are laid out once.
  private layTicks(count: number): void {
    if (this.labels.length === count) return;
    this.ticks.replaceChildren();
    this.labels.length = 0;
    for (let g = 0; g < count; g += 1) {
      const f = count > 1 ? g / (count - 1) : 0;
      svg("line", lineAttrs(dialPoint(f, 81), dialPoint(f, 88)), this.ticks);
      const at = dialPoint(f, 66);
      this.labels.push(svg("text", { x: round2(at.x), y: round2(at.y + 4) }, this.ticks));
    }
  }

  update(model: NeedleDialModel): void {
    const scale = dialScale(model);
    this.layTicks(scale.tickLabels.length);
    this.labels.forEach((label, g) => {
      setText(label, scale.tickLabels[g] ?? "");
    });

    // Without a reading nothing points anywhere: no needle, an empty arc.
    const hasReading = model.value !== null;
    const percent = hasReading ? round2(scale.fraction * 100) : 0;
    setAttr(this.needle, "visibility", hasReading ? "visible" : "hidden");
    setAttr(this.fill, "stroke-dasharray", `${percent} 100`);
    // A zero-length dash with round caps would still paint a dot.
    setFlag(this.fill, "empty", percent === 0);
    const tip = dialPoint(scale.fraction, 74);
    setAttr(this.needle, "x2", round2(tip.x));
    setAttr(this.needle, "y2", round2(tip.y));
    setFlag(this.element, "amber", scale.amber);

    const text = model.value === null ? MISSING_VALUE : formatMeasure(model.value, scale.unitLabel);
    setText(this.value, text);
    setText(this.unit, scale.unitLabel);

    speakMeter(this.element, model.label, scale, model.value, scale.unitLabel);
  }
}
