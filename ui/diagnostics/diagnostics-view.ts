// Draws the report record into the view: a summary of the lamp and the vehicle, then one card per
// ECU with its codes, its readiness monitors beside this drive cycle's, and its freeze frame.
// Every text from the vehicle is set as text, never as markup.
import { html } from "../kit/dom";
import { formatNumber } from "../protocol/format";
import { drawMonitorTests, monitorTestsNote } from "./monitor-tests-panel";
import { drawInspection } from "./inspection-panel";
import type { DiagnosticReport, ReportCode, ReportEcu, ReportMonitor } from "./report";
import { drawSinceClear } from "./since-clear-panel";

const STATE_CLASS: Record<string, string> = {
  Complete: "complete",
  "Not complete": "incomplete",
  "Not supported": "unsupported",
};

export const MAKER_CODE = "Manufacturer-specific code: its meaning is the maker's to give";

function countText(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

function summary(report: DiagnosticReport, parent: HTMLElement): void {
  const row = html("div", "diag-summary", parent);
  const lampEcus = report.ecus.filter((e) => e.mil !== null);
  const lamp = html("div", "card diag-card diag-lamp", row);
  html("h3", "diag-card-title", lamp, "Check-engine lamp");
  if (lampEcus.length === 0) {
    html("p", "diag-big", lamp, "—");
    html("p", "diag-line", lamp, "Not reported");
  } else {
    const on = lampEcus.some((e) => e.mil);
    const stored = lampEcus.reduce((sum, e) => sum + (e.stored_count ?? 0), 0);
    html("p", `diag-big ${on ? "lamp-on" : "lamp-off"}`, lamp, on ? "On" : "Off");
    html("p", "diag-line", lamp, `${countText(stored, "stored code", "stored codes")} reported`);
  }
  const vehicle = html("div", "card diag-card diag-vehicle", row);
  html("h3", "diag-card-title", vehicle, "Vehicle");
  html("p", "diag-vin", vehicle, report.vin ?? "VIN not reported");
  if (report.vin_check) html("p", "diag-line", vehicle, report.vin_check);
  const ids = report.ecus.flatMap((e) => e.calibration_ids);
  if (ids.length) html("p", "diag-line diag-mono", vehicle, `Calibration ${ids.join(", ")}`);
  const numbers = report.ecus.flatMap((e) => e.calibration_numbers);
  if (numbers.length) html("p", "diag-line diag-mono", vehicle, `CVN ${numbers.join(", ")}`);
  if (report.vehicle) html("p", "diag-line", vehicle, report.vehicle);
  drawSinceClear(report.ecus, row);
}

// A code our tables do not hold shows only its group below.
function meaningText(code: ReportCode): string | null {
  if (code.meaning) return code.meaning;
  return code.origin === "Manufacturer-specific" ? MAKER_CODE : null;
}

function codeList(title: string, codes: readonly ReportCode[] | null, parent: HTMLElement): void {
  const block = html("div", "diag-codes", parent);
  const count = codes === null ? "" : ` · ${codes.length}`;
  html("h4", "diag-sub", block, `${title}${count}`);
  if (codes === null) {
    html("p", "diag-line", block, "Not answered");
    return;
  }
  if (codes.length === 0) {
    html("p", "diag-line", block, "No codes");
    return;
  }
  const list = html("ul", "diag-code-list", block);
  for (const code of codes) {
    const item = html("li", "diag-code", list);
    html("span", "diag-code-id", item, code.code);
    const text = html("span", "diag-code-text", item);
    const meaning = meaningText(code);
    if (meaning) html("span", "diag-code-meaning", text, meaning);
    html("span", "diag-code-form", text, `${code.system} · ${code.origin}`);
    html("span", "diag-code-group", text, code.group);
  }
}

function monitorTable(ecu: ReportEcu, parent: HTMLElement): void {
  if (ecu.monitors.length === 0 && ecu.drive_cycle_monitors.length === 0) return;
  const block = html("div", "diag-monitors", parent);
  const ignition = ecu.ignition === "compression" ? "compression ignition" : "spark ignition";
  html("h4", "diag-sub", block, `Readiness monitors · ${ignition}`);
  const table = html("table", "diag-table", block);
  const head = html("tr", "", html("thead", "", table));
  // This drive cycle's column only where the ECU answers PID 41.
  const cycleColumn = ecu.drive_cycle_monitors.length > 0;
  for (const title of ["Monitor", "Since clear", ...(cycleColumn ? ["This drive cycle"] : [])]) {
    html("th", "", head, title).setAttribute("scope", "col");
  }
  const body = html("tbody", "", table);
  const cycle = new Map(ecu.drive_cycle_monitors.map((m) => [m.name, m]));
  const names = ecu.monitors.length ? ecu.monitors : ecu.drive_cycle_monitors;
  for (const monitor of names) {
    const row = html("tr", "", body);
    html("td", "", row, monitor.name + (monitor.continuous ? " (continuous)" : ""));
    stateCell(ecu.monitors.length ? monitor : undefined, row);
    if (cycleColumn) stateCell(cycle.get(monitor.name), row);
  }
}

function stateCell(monitor: ReportMonitor | undefined, row: HTMLElement): void {
  const cell = html("td", "", row);
  if (!monitor) {
    html("span", "diag-line", cell, "—");
    return;
  }
  html("span", `diag-state ${STATE_CLASS[monitor.state] ?? ""}`, cell, monitor.state);
}

function freezeFrame(ecu: ReportEcu, parent: HTMLElement): void {
  if (!ecu.freeze_frame) return;
  const block = html("div", "diag-freeze", parent);
  const title = html("h4", "diag-sub", block, "Freeze frame · ");
  html("span", "diag-code-id", title, ecu.freeze_frame.code);
  const table = html("table", "diag-table", block);
  const body = html("tbody", "", table);
  for (const reading of ecu.freeze_frame.readings) {
    const row = html("tr", "", body);
    html("td", "diag-mono", row, reading.pid);
    html("td", "", row, reading.name);
    html("td", "diag-value", row, reading.words ?? `${formatNumber(reading.value)} ${reading.unit}`);
  }
}

function ecuCard(ecu: ReportEcu, parent: HTMLElement): void {
  const card = html("article", "card diag-card diag-ecu", parent);
  card.dataset.ecu = ecu.ecu;
  const head = html("header", "diag-ecu-head", card);
  html("h3", "diag-card-title", head, ecu.ecu_name ? `ECU ${ecu.ecu} · ${ecu.ecu_name}` : `ECU ${ecu.ecu}`);
  if (ecu.mil !== null) {
    html("span", `diag-badge ${ecu.mil ? "lamp-on" : "lamp-off"}`, head, ecu.mil ? "Lamp on" : "Lamp off");
  }
  const codes = html("div", "diag-code-columns", card);
  codeList("Stored", ecu.stored, codes);
  codeList("Pending", ecu.pending, codes);
  codeList("Permanent", ecu.permanent, codes);
  const details = html("div", "diag-details", card);
  monitorTable(ecu, details);
  freezeFrame(ecu, details);
  drawMonitorTests(ecu, details);
}

export function drawReport(report: DiagnosticReport | null, body: HTMLElement): void {
  body.replaceChildren();
  if (!report) return;
  summary(report, body);
  drawInspection(report.inspection, body);
  if (report.ecus.length === 0) {
    html("p", "footnote", body, "No ECU answered.");
    return;
  }
  for (const ecu of report.ecus) ecuCard(ecu, body);
  const note = monitorTestsNote(report);
  if (note) html("p", "footnote diag-tests-off", body, note);
}
