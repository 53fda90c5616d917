// One ECU's on-board monitor test results (Mode 06) in the view: a table per monitor, each test
// with its value, its limits and whether it passed; a failed test stands out.
import { html } from "../kit/dom";
import type { DiagnosticReport, ReportEcu, ReportTest } from "./report";

export const NOT_READ_OFF_CAN = "On-board test results (Mode 06) are read over CAN only; this vehicle's bus is older.";
export const NONE_REPORTED = "The vehicle reported no on-board test results (Mode 06).";

// Said below the ECUs when no ECU shows a results panel: the bus they are not read over, or a
// read that asked and got none, so that their absence is not taken for a gap in the view.
export function monitorTestsNote(report: DiagnosticReport): string | null {
  if (!report.monitor_tests_read) return NOT_READ_OFF_CAN;
  return report.ecus.some((ecu) => ecu.monitor_tests.length > 0) ? null : NONE_REPORTED;
}

// Values and limits as the adapter scaled them, to three decimals: rounded any further, a value
// just past its limit would read as equal to it.
export function testNumber(value: number): string {
  return String(Number(value.toFixed(3)));
}

function withUnit(value: number, unit: string): string {
  return unit ? `${testNumber(value)} ${unit}` : testNumber(value);
}

export function failedCount(ecu: ReportEcu): number {
  return ecu.monitor_tests.reduce((sum, m) => sum + m.tests.filter((t) => !t.passed).length, 0);
}

function testRow(test: ReportTest, body: HTMLElement): void {
  const row = html("tr", test.passed ? "" : "diag-test-failed", body);
  html("td", "", row, test.test);
  html("td", "diag-value", row, withUnit(test.value, test.unit));
  html("td", "diag-value", row, `${testNumber(test.min)} – ${testNumber(test.max)}`);
  const result = html("td", "", row);
  html("span", `diag-state ${test.passed ? "complete" : "incomplete"}`, result, test.passed ? "Passed" : "Failed");
}

export function drawMonitorTests(ecu: ReportEcu, parent: HTMLElement): void {
  if (ecu.monitor_tests.length === 0) return;
  const block = html("div", "diag-tests", parent);
  const failed = failedCount(ecu);
  html("h4", "diag-sub", block, `On-board test results · ${failed === 0 ? "all passed" : `${failed} failed`}`);
  for (const monitor of ecu.monitor_tests) {
    const table = html("table", "diag-table", block);
    table.dataset.mid = monitor.mid;
    html("caption", "diag-test-monitor", table, monitor.monitor);
    const head = html("tr", "", html("thead", "", table));
    for (const title of ["Test", "Value", "Limits", "Result"]) html("th", "", head, title).setAttribute("scope", "col");
    const body = html("tbody", "", table);
    for (const test of monitor.tests) testRow(test, body);
  }
}
