// The device messages of the diagnostic services, which only adapters that reach them send, and
// their validation rules for the one gate in parse.ts. A message that fails holds nothing half-read:
// one code or reading out of form drops the whole message.

interface Envelope {
  v: number;
  [field: string]: unknown;
}

// Mode 01 PID 01 (since the codes were cleared) or PID 41 (this drive cycle): bytes A-D as hex.
export interface MonitorsMessage extends Envelope {
  type: "monitors";
  ecu: number;
  pid: 0x01 | 0x41;
  data: string;
}

export const STORED_CODES = 0x03;
export const PENDING_CODES = 0x07;
export const PERMANENT_CODES = 0x0a;
export type CodeService = typeof STORED_CODES | typeof PENDING_CODES | typeof PERMANENT_CODES;

// One ECU's whole answer to Mode 03, 07 or 0A: every code it reported (none is an answer too).
export interface CodesMessage extends Envelope {
  type: "codes";
  ecu: number;
  service: CodeService;
  codes: string[];
}

export interface FreezeReading {
  pid: number;
  key: string;
  name: string;
  unit: string;
  value: number;
}

// Mode 02: the code that stored the frame and the frame's readings, decoded like Mode 01's.
export interface FreezeMessage extends Envelope {
  type: "freeze";
  ecu: number;
  frame: number;
  code: string;
  readings: FreezeReading[];
}

// Mode 09: the VIN (PID 02), the calibration IDs (PID 04), their verification numbers (PID 06,
// eight hex digits each) and the ECU's name (PID 0A), each where the ECU answered.
export interface VehicleInfoMessage extends Envelope {
  type: "vehicle_info";
  ecu: number;
  vin?: string;
  calibration_ids?: string[];
  calibration_numbers?: string[];
  ecu_name?: string;
}

// One Mode 06 test as the adapter scaled it by its unit and scaling identifier; `passed` was
// judged on the ECU's own counts.
export interface MonitorTest {
  tid: number;
  unit_id: number;
  value: number;
  min: number;
  max: number;
  unit: string;
  passed: boolean;
}

// Mode 06: one ECU's test results of one on-board monitor.
export interface MonitorTestsMessage extends Envelope {
  type: "monitor_tests";
  ecu: number;
  mid: number;
  tests: MonitorTest[];
}

// Mode 04 answered positively by this ECU.
export interface ClearedMessage extends Envelope {
  type: "cleared";
  ecu: number;
}

export type DiagnosticRequest = "read" | "clear";

// A diagnostic request is over; `dropped` counts the replies that could not be read.
export interface DiagnosticEndMessage extends Envelope {
  type: "diag_end";
  request: DiagnosticRequest;
  dropped: number;
}

export type DiagnosticMessage =
  | MonitorsMessage
  | CodesMessage
  | FreezeMessage
  | VehicleInfoMessage
  | MonitorTestsMessage
  | ClearedMessage
  | DiagnosticEndMessage;

type Rule = (value: unknown) => boolean;

export const TROUBLE_CODE = /^[PCBU][0-3][0-9A-F]{3}$/;
// A code count is one byte in the reply.
const CODES_MAX = 255;
// Every data PID of Mode 01 at most.
const FREEZE_READINGS_MAX = 224;
// PID 04 counts its IDs in one byte; a real ECU holds a handful.
const CALIBRATION_IDS_MAX = 16;
const CALIBRATION_ID_MAX = 16;
const VIN_TEXT_MAX = 32;
// PID 06 counts its numbers in one byte; PID 0A names in twenty bytes.
const CALIBRATION_NUMBERS_MAX = 16;
const ECU_NAME_MAX = 20;
// A monitor's tests fill one reply: at most 255 test identifiers.
const MONITOR_TESTS_MAX = 255;
const SHORT_TEXT_MAX = 256;
const PRINTABLE = /^[\x20-\x7e]*$/;

const isEcu: Rule = (x) => typeof x === "number" && Number.isInteger(x) && x >= 0x7e8 && x <= 0x7ef;
const isByte: Rule = (x) => typeof x === "number" && Number.isInteger(x) && x >= 0 && x <= 255;
const isCode: Rule = (x) => typeof x === "string" && TROUBLE_CODE.test(x);
const shortText: Rule = (x) => typeof x === "string" && x.length <= SHORT_TEXT_MAX;
const printable =
  (max: number): Rule =>
  (x) =>
    typeof x === "string" && x.length <= max && PRINTABLE.test(x);
const listOf =
  (max: number, item: Rule): Rule =>
  (x) =>
    Array.isArray(x) && x.length <= max && x.every(item);
const isNumber: Rule = (x) => typeof x === "number" && Number.isFinite(x);
const isMonitorTest: Rule = (x) => {
  if (typeof x !== "object" || x === null || Array.isArray(x)) return false;
  const t = x as Record<string, unknown>;
  return (
    isByte(t.tid) &&
    isByte(t.unit_id) &&
    isNumber(t.value) &&
    isNumber(t.min) &&
    isNumber(t.max) &&
    shortText(t.unit) &&
    typeof t.passed === "boolean"
  );
};
const isReading: Rule = (x) => {
  if (typeof x !== "object" || x === null || Array.isArray(x)) return false;
  const r = x as Record<string, unknown>;
  return (
    isByte(r.pid) &&
    shortText(r.key) &&
    shortText(r.name) &&
    shortText(r.unit) &&
    typeof r.value === "number" &&
    Number.isFinite(r.value)
  );
};

export const DIAGNOSTIC_RULES: Record<
  DiagnosticMessage["type"],
  { required: Record<string, Rule>; optional?: Record<string, Rule> }
> = {
  monitors: {
    required: {
      ecu: isEcu,
      pid: (x) => x === 0x01 || x === 0x41,
      data: (x) => typeof x === "string" && /^[0-9A-Fa-f]{8}$/.test(x),
    },
  },
  codes: {
    required: {
      ecu: isEcu,
      service: (x) => x === STORED_CODES || x === PENDING_CODES || x === PERMANENT_CODES,
      codes: listOf(CODES_MAX, isCode),
    },
  },
  freeze: { required: { ecu: isEcu, frame: isByte, code: isCode, readings: listOf(FREEZE_READINGS_MAX, isReading) } },
  vehicle_info: {
    required: { ecu: isEcu },
    optional: {
      vin: printable(VIN_TEXT_MAX),
      calibration_ids: listOf(CALIBRATION_IDS_MAX, printable(CALIBRATION_ID_MAX)),
      calibration_numbers: listOf(CALIBRATION_NUMBERS_MAX, (x) => typeof x === "string" && /^[0-9A-F]{8}$/.test(x)),
      ecu_name: printable(ECU_NAME_MAX),
    },
  },
  monitor_tests: { required: { ecu: isEcu, mid: isByte, tests: listOf(MONITOR_TESTS_MAX, isMonitorTest) } },
  cleared: { required: { ecu: isEcu } },
  diag_end: {
    required: {
      request: (x) => x === "read" || x === "clear",
      dropped: (x) => typeof x === "number" && Number.isSafeInteger(x) && x >= 0,
    },
  },
};
