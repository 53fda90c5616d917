// The collapsible sidebar: navigation icons and names, and the stored collapsed preference.
import { byId, setText } from "./dom";

export const SIDEBAR_KEY = "zelk.obd.sidebar.collapsed";

const SVG_NS = "http://www.w3.org/2000/svg";
const ICONS: Record<string, string> = {
  overview: "M3 12a9 9 0 1 1 18 0M12 12l4-4M5 17h14",
  signals: "M3 6h18M3 12h18M3 18h18M7 3v6M16 9v6M10 15v6",
  terminal: "m4 6 6 6-6 6M13 18h7",
  vehicle: "m5 9 2-5h10l2 5M3 10h18v9H3zM6 14h2m8 0h2",
};

function readCollapsed(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_KEY) === "1";
  } catch {
    return false;
  }
}

function storeCollapsed(collapsed: boolean): void {
  try {
    localStorage.setItem(SIDEBAR_KEY, collapsed ? "1" : "0");
  } catch {
    // The new state still applies for this run.
  }
}

function icon(view: string): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("class", "nav-icon");
  svg.setAttribute("width", "20");
  svg.setAttribute("height", "20");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "1.6");
  svg.setAttribute("stroke-linecap", "round");
  svg.setAttribute("stroke-linejoin", "round");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG_NS, "path");
  path.setAttribute("d", ICONS[view] ?? ICONS.overview!);
  svg.append(path);
  return svg;
}

// Button text without its glyph and without a trailing count: "All OBD signals" whatever the
// badge shows.
export function navName(text: string): string {
  return text
    .trim()
    .replace(/^[^A-Za-z]+/, "")
    .replace(/\s+\d+$/, "");
}

function prepareButton(button: HTMLElement): void {
  const label = document.createElement("span");
  label.className = "nav-label";
  const texts = [...button.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);
  label.textContent = texts.map((node) => node.textContent ?? "").join("").trim();
  for (const node of texts) node.remove();
  button.insertBefore(label, button.querySelector(".count"));
  button.querySelector(".nav-glyph")?.remove();
  button.prepend(icon(button.dataset.view ?? ""));
}

function navButtons(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")];
}

function apply(collapsed: boolean): void {
  document.documentElement.classList.toggle("obd-sidebar-collapsed", collapsed);
  const toggle = byId("sidebar-toggle");
  toggle.setAttribute("aria-expanded", String(!collapsed));
  toggle.setAttribute("aria-label", collapsed ? "Expand sidebar" : "Collapse sidebar");
  setText(toggle, collapsed ? "›" : "‹");
  for (const button of navButtons()) {
    const label = button.querySelector(".nav-label")?.textContent ?? "";
    const count = button.querySelector(".count")?.textContent ?? "";
    const name = navName(`${label} ${count}`);
    button.title = name;
    button.setAttribute("aria-label", name);
  }
}

export function initSidebar(): void {
  document.documentElement.classList.add("zelk-desktop");
  document.querySelector(".brand")?.addEventListener("click", (event) => event.preventDefault());
  for (const button of navButtons()) prepareButton(button);
  let collapsed = readCollapsed();
  apply(collapsed);
  byId("sidebar-toggle").addEventListener("click", () => {
    collapsed = !collapsed;
    storeCollapsed(collapsed);
    apply(collapsed);
  });
}
