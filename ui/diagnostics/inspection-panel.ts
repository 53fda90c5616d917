// The inspection verdict as a card: ready or not, why, the rule applied, and each monitor not
// yet complete with what usually completes it.
import { html } from "../kit/dom";
import type { InspectionVerdict } from "./inspection";

export function drawInspection(verdict: InspectionVerdict | null, parent: HTMLElement): void {
  if (!verdict) return;
  const card = html("section", "card diag-card diag-inspection", parent);
  card.setAttribute("aria-label", "Ready for inspection");
  html("h3", "diag-card-title", card, "Emissions inspection");
  html("p", `diag-verdict ${verdict.ready ? "lamp-off" : "lamp-on"}`, card, verdict.verdict);
  for (const reason of verdict.reasons) html("p", "diag-line diag-reason", card, reason);
  if (verdict.not_ready.length > 0) {
    html("h4", "diag-sub", card, "Monitors not ready yet");
    const list = html("ul", "diag-not-ready", card);
    for (const monitor of verdict.not_ready) {
      const item = html("li", "diag-not-ready-item", list);
      html("span", "diag-not-ready-name", item, monitor.name);
      html("span", "diag-line diag-not-ready-hint", item, monitor.hint);
    }
  }
  if (verdict.advice) html("p", "diag-line diag-advice", card, verdict.advice);
  html("p", "diag-line diag-rule", card, verdict.rule);
}
