// The report as one self-contained page a workshop can print: its styles inline, nothing loaded
// from anywhere, no script allowed to run. Every text goes through escapeHtml, the vehicle's first.
import { escapeHtml } from "../kit/escape-html";
import { formatNumber } from "../protocol/format";
import { testNumber } from "./monitor-tests-panel";
import type { InspectionVerdict } from "./inspection";
import type { DiagnosticReport, ReportCode, ReportEcu, ReportMonitor } from "./report";
import { sinceClearLines } from "./since-clear";

const STYLE = `
body { font: 11pt/1.4 system-ui, sans-serif; color: #1a1c23; margin: 2em; }
h1 { font-size: 18pt; margin: 0 0 .2em; } h2 { font-size: 14pt; margin: 1.4em 0 .4em; border-bottom: 2px solid #1a1c23; }
h3 { font-size: 11pt; margin: 1em 0 .3em; }
table { border-collapse: collapse; width: 100%; margin-bottom: .6em; }
th, td { text-align: left; padding: .25em .5em; border-bottom: 1px solid #c9ccd3; vertical-align: top; }
th { font-weight: 600; background: #eef0f3; }
.code { font-family: ui-monospace, monospace; font-weight: 600; }
.lamp-on { color: #b00020; font-weight: 600; }
.muted { color: #5b616e; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: .2em 1em; } dt { font-weight: 600; } dd { margin: 0; }
@media print { body { margin: 0; } h2 { break-after: avoid; } table { break-inside: auto; } tr { break-inside: avoid; } }`;

const e = escapeHtml;

function when(ms: number): string {
  return new Date(ms)
    .toISOString()
    .replace("T", " ")
    .replace(/\.\d+Z$/, " UTC");
}

function monitorTable(title: string, monitors: readonly ReportMonitor[]): string {
  if (monitors.length === 0) return "";
  const rows = monitors
    .map(
      (m) =>
        `<tr><td>${e(m.name)}</td><td>${m.continuous ? "Continuous" : "Non-continuous"}</td><td>${e(m.state)}</td></tr>`,
    )
    .join("");
  return `<h3>${e(title)}</h3><table><thead><tr><th>Monitor</th><th>Kind</th><th>State</th></tr></thead><tbody>${rows}</tbody></table>`;
}

function codeTable(title: string, codes: readonly ReportCode[] | null): string {
  if (codes === null) return `<h3>${e(title)}</h3><p class="muted">Not answered by this ECU.</p>`;
  if (codes.length === 0) return `<h3>${e(title)}</h3><p class="muted">No codes.</p>`;
  const rows = codes
    .map(
      (c) =>
        `<tr><td class="code">${e(c.code)}</td><td>${e(c.meaning ?? "")}</td><td>${e(c.system)}</td><td>${e(c.origin)}</td><td>${e(c.group)}</td></tr>`,
    )
    .join("");
  return `<h3>${e(title)}</h3><table><thead><tr><th>Code</th><th>Meaning</th><th>System</th><th>Origin</th><th>Group</th></tr></thead><tbody>${rows}</tbody></table>`;
}

function inspectionSection(verdict: InspectionVerdict | null): string {
  if (!verdict) return "";
  const reasons = verdict.reasons.map((r) => `<p>${e(r)}</p>`).join("");
  const monitors = verdict.not_ready.length
    ? `<h3>Monitors not ready yet</h3><table><thead><tr><th>Monitor</th><th>What usually completes it</th></tr></thead><tbody>${verdict.not_ready
        .map((m) => `<tr><td>${e(m.name)}</td><td>${e(m.hint)}</td></tr>`)
        .join("")}</tbody></table>`
    : "";
  const advice = verdict.advice ? `<p>${e(verdict.advice)}</p>` : "";
  return `<h2>Emissions inspection</h2><p class="${verdict.ready ? "" : "lamp-on"}">${e(verdict.verdict)}</p>${reasons}${monitors}${advice}<p class="muted">${e(verdict.rule)}</p>`;
}

function sinceClearList(ecu: ReportEcu): string {
  if (!ecu.since_clear) return "";
  const rows = sinceClearLines(ecu.since_clear)
    .map(([label, value]) => `<dt>${e(label)}</dt><dd>${e(value)}</dd>`)
    .join("");
  return `<h3>Since the codes were cleared</h3><dl>${rows}</dl>`;
}

function testTables(ecu: ReportEcu): string {
  return ecu.monitor_tests
    .map((m) => {
      const rows = m.tests
        .map(
          (t) =>
            `<tr><td>${e(t.test)}</td><td>${e(testNumber(t.value))} ${e(t.unit)}</td><td>${e(testNumber(t.min))} – ${e(testNumber(t.max))}</td><td>${t.passed ? "Passed" : `<span class="lamp-on">Failed</span>`}</td></tr>`,
        )
        .join("");
      return `<h3>On-board tests · ${e(m.monitor)}</h3><table><thead><tr><th>Test</th><th>Value</th><th>Limits</th><th>Result</th></tr></thead><tbody>${rows}</tbody></table>`;
    })
    .join("");
}

function lampText(ecu: ReportEcu): string {
  if (ecu.mil === null) return "Not reported";
  const lamp = ecu.mil ? `<span class="lamp-on">On</span>` : "Off";
  return `${lamp} · ${ecu.stored_count ?? 0} stored ${ecu.stored_count === 1 ? "code" : "codes"}`;
}

function ecuSection(ecu: ReportEcu): string {
  const freeze = ecu.freeze_frame
    ? `<h3>Freeze frame · <span class="code">${e(ecu.freeze_frame.code)}</span></h3><table><thead><tr><th>PID</th><th>Reading</th><th>Value</th></tr></thead><tbody>${ecu.freeze_frame.readings
        .map(
          (r) =>
            `<tr><td>${e(r.pid)}</td><td>${e(r.name)}</td><td>${e(r.words ?? `${formatNumber(r.value)} ${r.unit}`)}</td></tr>`,
        )
        .join("")}</tbody></table>`
    : "";
  const ids = ecu.calibration_ids.length
    ? `<dt>Calibration IDs</dt><dd>${ecu.calibration_ids.map((id) => `<span class="code">${e(id)}</span>`).join(", ")}</dd>`
    : "";
  const numbers = ecu.calibration_numbers.length
    ? `<dt>Calibration verification numbers</dt><dd>${ecu.calibration_numbers.map((n) => `<span class="code">${e(n)}</span>`).join(", ")}</dd>`
    : "";
  const name = ecu.ecu_name === null ? "" : `<dt>ECU name</dt><dd>${e(ecu.ecu_name)}</dd>`;
  return `<h2>ECU ${e(ecu.ecu)}</h2>
<dl><dt>Check-engine lamp</dt><dd>${lampText(ecu)}</dd>${ecu.ignition ? `<dt>Ignition</dt><dd>${ecu.ignition === "spark" ? "Spark" : "Compression"}</dd>` : ""}${name}${ids}${numbers}</dl>
${sinceClearList(ecu)}${codeTable("Stored codes", ecu.stored)}${codeTable("Pending codes", ecu.pending)}${codeTable("Permanent codes", ecu.permanent)}
${monitorTable("Readiness since the codes were cleared", ecu.monitors)}${monitorTable("Readiness this drive cycle", ecu.drive_cycle_monitors)}${freeze}${testTables(ecu)}`;
}

export function reportPage(report: DiagnosticReport): string {
  const vin =
    report.vin === null ? "Not reported" : `<span class="code">${e(report.vin)}</span> · ${e(report.vin_check ?? "")}`;
  const unreadable =
    report.unreadable_replies > 0
      ? `<p class="muted">${report.unreadable_replies} ${report.unreadable_replies === 1 ? "reply" : "replies"} from the vehicle could not be read and ${report.unreadable_replies === 1 ? "is" : "are"} left out.</p>`
      : "";
  const ecus = report.ecus.length ? report.ecus.map(ecuSection).join("\n") : `<p class="muted">No ECU answered.</p>`;
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Diagnostic report · ${e(when(report.created_ms))}</title>
<style>${STYLE}</style>
</head>
<body>
<h1>Diagnostic report</h1>
<p class="muted">ZelkOBD · ${e(when(report.created_ms))}</p>
<dl><dt>Vehicle</dt><dd>${report.vehicle === null ? "Not saved" : e(report.vehicle)}</dd><dt>VIN</dt><dd>${vin}</dd></dl>
${unreadable}${inspectionSection(report.inspection)}${ecus}
</body>
</html>
`;
}
