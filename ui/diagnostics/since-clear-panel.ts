// The counters since the codes were cleared, one card per ECU that answered them.
import { html } from "../kit/dom";
import type { ReportEcu } from "./report";
import { sinceClearLines } from "./since-clear";

export function drawSinceClear(ecus: readonly ReportEcu[], parent: HTMLElement): void {
  const answered = ecus.filter((ecu) => ecu.since_clear !== null);
  for (const ecu of answered) {
    const card = html("section", "card diag-card diag-since-clear", parent);
    card.dataset.ecu = ecu.ecu;
    const title =
      answered.length > 1 ? `Since the codes were cleared · ECU ${ecu.ecu}` : "Since the codes were cleared";
    html("h3", "diag-card-title", card, title);
    const list = html("dl", "diag-since-list", card);
    for (const [label, value] of sinceClearLines(ecu.since_clear!)) {
      html("dt", "diag-line", list, label);
      html("dd", "diag-since-value", list, value);
    }
  }
}
