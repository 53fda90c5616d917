// Switching views: active navigation button, the one visible section and the page title.
import { byId, setText } from "../kit/dom";

export function showView(view: string, title: string): void {
  for (const button of document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")) {
    const active = button.dataset.view === view;
    button.classList.toggle("active", active);
    if (active) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
  }
  for (const section of document.querySelectorAll<HTMLElement>(".main-column > .view")) {
    section.hidden = section.id !== view;
  }
  setText(byId("page-title"), title);
}
