// Writes what a feature registered into the frame: its navigation item and view in position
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

// The navigation button, and beside it (not inside, so the button's visible name stays its
// accessible name) the count badge that describes it.
function navItem(view: FeatureView, navigate: (view: string) => void): HTMLElement {
  const item = document.createElement("div");
  item.className = "nav-item";
  item.dataset.position = String(view.position);
  const button = document.createElement("button");
  button.className = "nav";
  button.type = "button";
  button.dataset.view = view.id;
  const label = document.createElement("span");
  label.className = "nav-label";
  label.textContent = view.title;
  button.append(icon(view.icon), label);
  button.addEventListener("click", () => navigate(view.id));
  item.append(button);
  if (view.badge) {
    const count = document.createElement("span");
    count.className = "count";
    count.id = view.badge.id;
    count.textContent = "0";
    button.setAttribute("aria-describedby", view.badge.id);
    item.append(count);
  }
  return item;
}

// The first of `siblings` placed after `position`, to insert before.
function after(siblings: Iterable<HTMLElement>, position: number): HTMLElement | null {
  for (const sibling of siblings) if (Number(sibling.dataset.position) > position) return sibling;
  return null;
}

function mountView(view: FeatureView, navigate: (view: string) => void): void {
  const nav = document.querySelector<HTMLElement>(".sidebar-nav")!;
  nav.insertBefore(
    navItem(view, navigate),
    after(nav.querySelectorAll<HTMLElement>(":scope > .nav-item"), view.position),
  );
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
  if (banner) byId("notice-line").insertAdjacentHTML("afterend", banner);
  if (sidebarTools) document.querySelector(".sidebar-settings")!.insertAdjacentHTML("beforeend", sidebarTools);
  if (dialogs) document.querySelector(".main-column")!.parentElement!.insertAdjacentHTML("beforeend", dialogs);
}
