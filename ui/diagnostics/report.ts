// What the view shows, as one plain record: drawn on screen, saved as JSON and as the printable
// page. Every text here is the program's own except the VIN, the calibration IDs, the ECU's name
// and the readings' names, which come from the vehicle.
import { readingLabel } from "../kit/reading-catalogue";
import { readingWords } from "../kit/reading-words";
import { formatHex } from "../protocol/format";
import { type CodeService, PENDING_CODES, PERMANENT_CODES, STORED_CODES } from "../protocol/diagnostic-messages";
import { codeMeaning } from "./code-meaning";
import type { Diagnosis, EcuDiagnosis } from "./diagnosis";
import { type InspectionVerdict, inspectionVerdict } from "./inspection";
import { modelYear } from "./model-year";
import { decodeMonitors, type Ignition, type MonitorState } from "./monitors";
import { monitorName, testName } from "./monitor-test-names";
import { type SinceClear, sinceClearRecord } from "./since-clear";
import { describeCode, UNKNOWN_GROUP } from "./trouble-code";
import { checkVin } from "./vin";

export const REPORT_SCHEMA_VERSION = 2;

export interface ReportMonitor {
  readonly name: string;
  readonly continuous: boolean;
  readonly state: MonitorState;
}

export interface ReportCode {
  readonly code: string;
  readonly system: string;
  readonly origin: string;
  readonly group: string;
  // What a generic code stands for; null for a maker's code or one our tables do not hold.
  readonly meaning: string | null;
}

export interface ReportReading {
  readonly pid: string;
  readonly name: string;
  readonly value: number;
  readonly unit: string;
  // A bit field or a list entry in words (the fuel system's loop), else null.
  readonly words: string | null;
}

export interface ReportTest {
  readonly tid: string;
  readonly test: string;
  readonly value: number;
  readonly min: number;
  readonly max: number;
  readonly unit: string;
  readonly passed: boolean;
}

// Mode 06: one on-board monitor's test results.
export interface ReportMonitorTests {
  readonly mid: string;
  readonly monitor: string;
  readonly tests: readonly ReportTest[];
}

export interface ReportEcu {
  readonly ecu: string;
  readonly mil: boolean | null;
  readonly stored_count: number | null;
  readonly ignition: Ignition | null;
  // Since the codes were last cleared (PID 01), and this drive cycle (PID 41).
  readonly monitors: readonly ReportMonitor[];
  readonly drive_cycle_monitors: readonly ReportMonitor[];
  // null: the ECU did not answer that service.
  readonly stored: readonly ReportCode[] | null;
  readonly pending: readonly ReportCode[] | null;
  readonly permanent: readonly ReportCode[] | null;
  readonly freeze_frame: { readonly code: string; readonly readings: readonly ReportReading[] } | null;
  // null: the ECU answered none of the counters.
  readonly since_clear: SinceClear | null;
  readonly vin: string | null;
  readonly calibration_ids: readonly string[];
  // Calibration verification numbers (Mode 09 PID 06) and the ECU's own name (PID 0A).
  readonly calibration_numbers: readonly string[];
  readonly ecu_name: string | null;
  // By monitor ID.
  readonly monitor_tests: readonly ReportMonitorTests[];
}

export interface DiagnosticReport {
  readonly schema_version: number;
  readonly created_ms: number;
  // The saved vehicle's name, when one is chosen.
  readonly vehicle: string | null;
  readonly vin: string | null;
  readonly vin_check: string | null;
  // Replies the adapter could not read and left out.
  readonly unreadable_replies: number;
  // Mode 06 was asked (over CAN only).
  readonly monitor_tests_read: boolean;
  // null: no ECU reported its lamp and monitors.
  readonly inspection: InspectionVerdict | null;
  readonly ecus: readonly ReportEcu[];
}

export const VIN_CHECK_TEXTS = {
  valid: "Check digit valid",
  "not used": "Well formed; this region uses no check digit",
  length: "Not 17 characters long",
  characters: "Holds characters a VIN never uses",
  "check digit": "Check digit does not match",
} as const;

export function vinCheckText(vin: string): string {
  const verdict = checkVin(vin);
  return VIN_CHECK_TEXTS[verdict.ok ? verdict.checkDigit : verdict.problem];
}

function codes(ecu: EcuDiagnosis, service: CodeService): ReportCode[] | null {
  const list = ecu.codes.get(service);
  if (!list) return null;
  return list.map((code) => {
    const form = describeCode(code);
    return {
      code,
      system: form?.system ?? "",
      origin: form?.origin ?? "",
      group: form?.group ?? UNKNOWN_GROUP,
      meaning: form?.origin === "Generic" ? codeMeaning(code) : null,
    };
  });
}

function monitorTests(ecu: EcuDiagnosis): ReportMonitorTests[] {
  return [...ecu.monitorTests.entries()]
    .sort(([a], [b]) => a - b)
    .map(([mid, tests]) => ({
      mid: formatHex(mid),
      monitor: monitorName(mid),
      tests: tests.map((t) => ({
        tid: formatHex(t.tid),
        test: testName(mid, t.tid),
        value: t.value,
        min: t.min,
        max: t.max,
        unit: t.unit,
        passed: t.passed,
      })),
    }));
}

function reportEcu(ecu: EcuDiagnosis): ReportEcu {
  const lamp = ecu.pid01 === null ? null : decodeMonitors(0x01, ecu.pid01);
  const cycle = ecu.pid41 === null ? null : decodeMonitors(0x41, ecu.pid41, lamp?.ignition);
  return {
    ecu: formatHex(ecu.ecu, 3),
    mil: lamp?.mil ?? null,
    stored_count: lamp?.storedCount ?? null,
    ignition: lamp?.ignition ?? null,
    monitors: lamp?.monitors ?? [],
    drive_cycle_monitors: cycle?.monitors ?? [],
    stored: codes(ecu, STORED_CODES),
    pending: codes(ecu, PENDING_CODES),
    permanent: codes(ecu, PERMANENT_CODES),
    freeze_frame: ecu.freeze
      ? {
          code: ecu.freeze.code,
          readings: ecu.freeze.readings.map((r) => ({
            pid: formatHex(r.pid),
            name: readingLabel(r.key, r.name),
            value: r.value,
            unit: r.unit,
            words: readingWords(r.key, r.value),
          })),
        }
      : null,
    since_clear: sinceClearRecord(ecu.sinceClear),
    vin: ecu.vin,
    calibration_ids: ecu.calibrationIds,
    calibration_numbers: ecu.calibrationNumbers,
    ecu_name: ecu.ecuName,
    monitor_tests: monitorTests(ecu),
  };
}

export function diagnosticReport(diagnosis: Diagnosis, created: number, vehicle: string | null): DiagnosticReport {
  const vin = diagnosis.vin();
  const ecus = diagnosis.ecus().map(reportEcu);
  const readiness = ecus.map((e) => ({ mil: e.mil, ignition: e.ignition, monitors: e.monitors }));
  return {
    schema_version: REPORT_SCHEMA_VERSION,
    created_ms: created,
    vehicle,
    vin,
    vin_check: vin === null ? null : vinCheckText(vin),
    unreadable_replies: diagnosis.dropped,
    monitor_tests_read: diagnosis.monitorTestsRead,
    inspection: inspectionVerdict(readiness, modelYear(vin, new Date(created).getUTCFullYear())),
    ecus,
  };
}
