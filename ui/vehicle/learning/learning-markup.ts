// Markup of the stage buttons and the evidence table's cells. Every text from the device or a profile is
// escaped here before it becomes markup.
import { counted } from "../../kit/count";
import { escapeHtml } from "../../kit/escape-html";
import { readingLabel } from "../../kit/reading-catalogue";
import { formatHex, formatRange } from "../../protocol/format";
import { canVerify, rowId, type LearningRow } from "./learning-row";
import { STAGES, stageLabel } from "./stages";

export const EMPTY_TEXT = "No matching evidence yet. Collect readings with the selected vehicle connected.";

export function stagesMarkup(current: number, enabled: boolean): string {
  return STAGES.map((_, stage) => {
    const on = stage === current;
    return (
      `<button type="button" class="button ${on ? "primary" : "secondary"}" data-learning-stage="${stage}"` +
      ` aria-pressed="${on}"${enabled ? "" : " disabled"}>${escapeHtml(stageLabel(stage))}</button>`
    );
  }).join("");
}

// "780–820 rpm · 3 samples" once a range is known.
export function rangeText(row: LearningRow): string {
  if (row.min === undefined || row.max === undefined) return "No decoded value";
  return `${formatRange(row.min, row.max, row.unit)} · ${counted(row.samples, "sample")}`;
}

export function checklist(row: LearningRow): [boolean, string][] {
  return [
    [row.supported, row.supported ? "✓ Supported" : "○ Not advertised"],
    [row.responding, row.responding ? "✓ Responding" : "○ No reply confirmed"],
    [row.decoded, row.decoded ? "✓ Decoded" : row.responding ? "○ Decoder required" : "○ Not decoded"],
    [row.verifiedAt !== undefined, row.verifiedAt !== undefined ? "✓ Verified" : "○ Not verified"],
  ];
}

// The inner markup of a row's four cells: ECU / PID, signal and range, checklist, Verify button.
export function cellMarkups(row: LearningRow): string[] {
  const checks = checklist(row)
    .map(([ok, text]) => `<li class="${ok ? "check-done" : "check-open"}">${text}</li>`)
    .join("");
  const verified = row.verifiedAt !== undefined;
  return [
    `<span class="learning-ecu">${formatHex(row.ecu, 3)}</span> / <span class="learning-pid">${formatHex(row.pid, 2)}</span>`,
    `<span class="learning-name">${escapeHtml(readingLabel(row.key ?? "", row.name))}</span><small class="learning-range">${escapeHtml(rangeText(row))}</small>`,
    `<ul class="learning-checks">${checks}</ul>`,
    `<button type="button" class="button secondary${verified ? " verified" : ""}" data-verify="${rowId(row.ecu, row.pid)}"` +
      ` aria-pressed="${verified}"${verified ? ' title="Verified. Press again to undo."' : ""}` +
      `${verified || canVerify(row) ? "" : " disabled"}>${verified ? "✓ Verified" : "Verify reading"}</button>`,
  ];
}
