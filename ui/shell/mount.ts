// Writes what a feature registered into the frame: its navigation button and view in position
// order, its banner, its sidebar tools and its dialogs.
import type { Feature, FeatureView } from "../kit/feature";
import { byId } from "../kit/dom";

const SVG_NS = "http://www.w3.org/2000/svg";

function icon(path: string): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  const attributes: Record<string, string> = {
    class: "nav-icon",
    width: "20",
    height: "20",
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    "stroke-width": "1.6",
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
    "aria-hidden": "true",
  };
  for (const [name, value] of Object.entries(attributes)) svg.setAttribute(name, value);
  const d = document.createElementNS(SVG_NS, "path");
  d.setAttribute("d", path);
  svg.append(d);
  return svg;
}

function navButton(view: FeatureView, navigate: (view: string) => void): HTMLButtonElement {
  const button = document.createElement("button");
  button.className = "nav";
  button.type = "button";
  button.dataset.view = view.id;
  button.dataset.position = String(view.position);
  const label = document.createElement("span");
  label.className = "nav-label";
  label.textContent = view.title;
  button.append(icon(view.icon), label);
  if (view.badge) {
    const count = document.createElement("span");
    count.className = "count";
    count.id = view.badge.id;
    count.textContent = "0";
    button.append(count);
  }
  button.addEventListener("click", () => navigate(view.id));
  return button;
}

// The first of `siblings` placed after `position`, to insert before.
function after(siblings: Iterable<HTMLElement>, position: number): HTMLElement | null {
  for (const sibling of siblings) if (Number(sibling.dataset.position) > position) return sibling;
  return null;
}

function mountView(view: FeatureView, navigate: (view: string) => void): void {
  const nav = document.querySelector<HTMLElement>(".sidebar-nav")!;
  nav.insertBefore(navButton(view, navigate), after(nav.querySelectorAll<HTMLElement>(".nav"), view.position));
  const template = document.createElement("template");
  template.innerHTML = view.markup.trim();
  const section = template.content.firstElementChild as HTMLElement;
  section.dataset.position = String(view.position);
  const main = document.querySelector<HTMLElement>(".main-column")!;
  const views = main.querySelectorAll<HTMLElement>(":scope > .view");
  main.insertBefore(section, after(views, view.position) ?? main.querySelector(":scope > .page-footer"));
}

export function mountFeature(feature: Feature, navigate: (view: string) => void): void {
  for (const view of feature.views ?? []) mountView(view, navigate);
  const { banner, sidebarTools, dialogs } = feature.markup ?? {};
  if (banner) byId("notice").insertAdjacentHTML("afterend", banner);
  if (sidebarTools) document.querySelector(".sidebar-settings")!.insertAdjacentHTML("beforeend", sidebarTools);
  if (dialogs) document.querySelector(".main-column")!.parentElement!.insertAdjacentHTML("beforeend", dialogs);
}
