// What every drawn instrument shares: an element a screen reader takes as one meter around a
// drawing it does not read, and what it hears of the reading.
import { clampTo, html, setAttr, setMeter, svg } from "../../kit/dom";
import { formatMeasure } from "../../protocol/format";
import { NO_READING_TEXT } from "./caption";

export function drawnMeter(className: string, viewBox: string): { element: HTMLElement; root: SVGSVGElement } {
  const element = html("div", `instrument ${className}`);
  element.setAttribute("role", "meter");
  const root = svg("svg", { viewBox, preserveAspectRatio: "xMidYMid meet", "aria-hidden": "true", focusable: "false" });
  element.appendChild(root);
  return { element, root };
}

// The instrument's name, its scale and the value in the unit shown; a value off the scale is
// told as it is, its position held at the scale's end.
export function speakMeter(
  element: HTMLElement,
  label: string,
  scale: { readonly low: number; readonly high: number },
  value: number | null,
  unitLabel: string,
): void {
  setAttr(element, "aria-label", label);
  const now = value === null ? scale.low : clampTo(value, scale.low, scale.high);
  const text = value === null ? NO_READING_TEXT : `${formatMeasure(value, unitLabel)} ${unitLabel}`.trim();
  setMeter(element, scale.low, scale.high, now, text);
}
