// The collapsible sidebar: navigation names, and the stored collapsed preference.
import { byId, setText } from "../kit/dom";
import { type KeyValueStore, readText, writeText } from "../kit/local-store";

export const SIDEBAR_KEY = "zelk.obd.sidebar.collapsed";

// A stored value that could not be read is left as it was: the toggle then applies to this run.
function readCollapsed(store: KeyValueStore): { collapsed: boolean; writable: boolean } {
  const read = readText(store, SIDEBAR_KEY);
  return { collapsed: read.kind === "text" && read.text === "1", writable: read.kind !== "unreadable" };
}

// Button text without its glyph and without a trailing count: "All OBD signals" whatever the
// badge shows.
export function navName(text: string): string {
  return text
    .trim()
    .replace(/^[^A-Za-z]+/, "")
    .replace(/\s+\d+$/, "");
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
    const name = navName(button.querySelector(".nav-label")?.textContent ?? "");
    button.title = name;
    button.setAttribute("aria-label", name);
  }
}

export function initSidebar(store: KeyValueStore): void {
  document.documentElement.classList.add("zelk-desktop");
  document.querySelector(".brand")?.addEventListener("click", (event) => event.preventDefault());
  const stored = readCollapsed(store);
  let collapsed = stored.collapsed;
  apply(collapsed);
  byId("sidebar-toggle").addEventListener("click", () => {
    collapsed = !collapsed;
    if (stored.writable) writeText(store, SIDEBAR_KEY, collapsed ? "1" : "0");
    apply(collapsed);
  });
}
