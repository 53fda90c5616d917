// Small DOM helpers for views that keep their nodes and only touch what changed between renders.
// Every changing text, attribute, style and class of the window is written through them.

// Element lookups for markup written once at start-up and never rebuilt.
export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`Missing element #${id}`);
  return element as T;
}

// The same inside one part of the page (a view's section, a panel not yet in the document).
export function find<T extends HTMLElement = HTMLElement>(root: ParentNode, id: string): T {
  const element = root.querySelector<T>(`#${id}`);
  if (!element) throw new Error(`Missing element #${id}`);
  return element;
}

export function setDisabled(
  element: HTMLButtonElement | HTMLSelectElement | HTMLInputElement,
  disabled: boolean,
): void {
  if (element.disabled !== disabled) element.disabled = disabled;
}

const SVG_NS = "http://www.w3.org/2000/svg";

type Attrs = Record<string, string | number>;

export function svg<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attrs: Attrs = {},
  parent?: Element,
): SVGElementTagNameMap[K] {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, String(value));
  parent?.appendChild(el);
  return el;
}

export function html<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className = "",
  parent?: Element,
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  parent?.appendChild(el);
  return el;
}

// What each helper last wrote, so an unchanged render costs no DOM reads: reading text back from
// the page costs far more than comparing two strings. Views write their nodes only through these.
const written = new WeakMap<Element, Map<string, string>>();

function changed(el: Element, slot: string, value: string): boolean {
  let slots = written.get(el);
  if (!slots) {
    slots = new Map();
    written.set(el, slots);
  }
  if (slots.get(slot) === value) return false;
  slots.set(slot, value);
  return true;
}

// Text from the device goes in as text, never as markup.
export function setText(el: Element, text: string): void {
  if (changed(el, "#text", text)) el.textContent = text;
}

export function setAttr(el: Element, name: string, value: string | number): void {
  const text = String(value);
  if (changed(el, name, text)) el.setAttribute(name, text);
}

// Sets the attribute, or removes it for null; written only when that changes.
export function setOptionalAttr(el: Element, name: string, value: string | null): void {
  if (!changed(el, name, value ?? "\u0000absent")) return;
  if (value === null) el.removeAttribute(name);
  else el.setAttribute(name, value);
}

export function setStyle(el: HTMLElement | SVGElement, property: string, value: string): void {
  if (changed(el, `style:${property}`, value)) el.style.setProperty(property, value);
}

export function setFlag(el: Element, className: string, on: boolean): void {
  if (changed(el, `class:${className}`, on ? "1" : "0")) el.classList.toggle(className, on);
}

// Keeps a container's children in the order given, moving nodes only when that order changed.
// A node that keeps its place is not taken out and put back: a button pressed while the list
// changes around it is still there on release, so the press ends in a click.
export class OrderedChildren {
  private shown: readonly Element[] = [];

  constructor(readonly parent: Element) {}

  set(elements: readonly Element[]): void {
    const same = elements.length === this.shown.length && elements.every((el, i) => el === this.shown[i]);
    if (same) return;
    const wanted = new Set<Node>(elements);
    for (const node of [...this.parent.childNodes]) if (!wanted.has(node)) node.remove();
    elements.forEach((el, at) => {
      const there = this.parent.childNodes[at] ?? null;
      if (there !== el) this.parent.insertBefore(el, there);
    });
    this.shown = elements;
  }
}

// Two decimals are far below a pixel at any card size and keep attribute churn low.
export function round2(x: number): number {
  return Math.round(x * 100) / 100;
}

// The assistive-technology meter that stands in for a drawing.
export function setMeter(el: Element, min: number, max: number, now: number, text: string): void {
  setAttr(el, "aria-valuemin", min);
  setAttr(el, "aria-valuemax", max);
  setAttr(el, "aria-valuenow", now);
  setAttr(el, "aria-valuetext", text);
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

export function lineAttrs(from: Point, to: Point): Attrs {
  return { x1: round2(from.x), y1: round2(from.y), x2: round2(to.x), y2: round2(to.y) };
}

// A clockwise circular arc; `large` picks the long way round.
export function arcPath(from: Point, to: Point, radius: number, large: boolean): string {
  const start = `M ${round2(from.x)} ${round2(from.y)}`;
  return `${start} A ${radius} ${radius} 0 ${large ? 1 : 0} 1 ${round2(to.x)} ${round2(to.y)}`;
}

export function clampTo(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}
