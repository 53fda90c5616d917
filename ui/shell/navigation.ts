// Switching views: active navigation button, the one visible section and the page title.
import { byId, setText } from "./dom";

const TITLES: Record<string, string> = {
  overview: "Live dashboard",
  signals: "All OBD signals",
  terminal: "Serial console",
  vehicle: "Vehicle setup",
};

export function pageTitle(view: string): string {
  return Object.prototype.hasOwnProperty.call(TITLES, view) ? TITLES[view]! : "ZelkOBD";
}

export function showView(view: string): void {
  for (const button of document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")) {
    const active = button.dataset.view === view;
    button.classList.toggle("active", active);
    if (active) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
  }
  for (const section of document.querySelectorAll<HTMLElement>(".main-column > .view")) {
    section.hidden = section.id !== view;
  }
  setText(byId("page-title"), pageTitle(view));
}
