// Validation of one received line into a device message. Every fault yields null: invalid lines
// are only ever seen in the console.
import { CUSTOM_PID, isCustomKey } from "./custom-readings";
import { DIAGNOSTIC_RULES } from "./diagnostic-messages";
import { type DeviceMessage, type DeviceMessageType, isEcuId } from "./messages";
import { wellFormedJson } from "./well-formed";

type Fields = Record<string, unknown>;
type Rule = (value: unknown) => boolean;

const SHORT_TEXT_MAX = 256; // UTF-16 code units, which is what String#length counts
// The link keeps 2048 bytes of an adapter's answer; escaped, a byte takes at most four.
const ADAPTER_REPLY_MAX = 2048 * 4;
const OBD_DATA_MAX = 508; // 254 payload bytes as hex pairs
const HEX_PAIRS = /^(?:[0-9A-Fa-f]{2})*$/;
const DEVICE_UUID = /^lmq-[0-9a-f]{12}$/;

const finite: Rule = (x) => typeof x === "number" && Number.isFinite(x);
const integerIn =
  (lo: number, hi: number): Rule =>
  (x) =>
    finite(x) && Number.isInteger(x) && (x as number) >= lo && (x as number) <= hi;
const byte = integerIn(0, 255);
const ecuId: Rule = isEcuId;
const shortText: Rule = (x) => typeof x === "string" && x.length <= SHORT_TEXT_MAX;
const boolean: Rule = (x) => typeof x === "boolean";
const positive: Rule = (x) => finite(x) && (x as number) > 0;
const page: Rule = (x) => byte(x) && (x as number) % 32 === 0;
const mask = integerIn(0, 0xffffffff);
const obdData: Rule = (x) => typeof x === "string" && x.length <= OBD_DATA_MAX && HEX_PAIRS.test(x);
const sessionState: Rule = (x) => x === "started" || x === "expired";
// A CAN reply carries at most 4095 bytes.
const replyBytes: Rule = (x) => Array.isArray(x) && x.length <= 4095 && x.every(byte);
const requestHeader = integerIn(0x7e0, 0x7e7);
const deviceUuid: Rule = (x) => typeof x === "string" && DEVICE_UUID.test(x);

interface RuleSet {
  required: Record<string, Rule>;
  optional?: Record<string, Rule>;
  extra?: (fields: Fields) => boolean;
}

// The rule tables flattened once, so validating a line allocates nothing.
interface CompiledRules {
  required: [string, Rule][];
  optional: [string, Rule][];
  extra: ((fields: Fields) => boolean) | undefined;
}

const SETS: Record<DeviceMessageType, RuleSet> = {
  value: {
    required: {
      ts_ms: finite,
      ecu: ecuId,
      pid: (x) => byte(x) || x === CUSTOM_PID,
      key: shortText,
      name: shortText,
      unit: shortText,
      value: finite,
      min: finite,
      max: finite,
    },
    // A custom reading (a replay's, from its recording) answers CUSTOM_PID under its own key.
    extra: (f) => (f.max as number) > (f.min as number) && (f.pid !== CUSTOM_PID || isCustomKey(f.key as string)),
  },
  status: {
    required: {
      ts_ms: finite,
      ecu: finite,
      requests: finite,
      replies: finite,
      paused: boolean,
    },
    optional: {
      // The CAN controller's counters: an adapter that cannot see them (an ELM327) leaves them out.
      frames: finite,
      tx_errors: finite,
      rx_errors: finite,
      bus_state: finite,
      rx_missed: finite,
      ble_ready: boolean,
      ble_connected: boolean,
      ble_subscribed: boolean,
      recording: boolean,
      ble_dropped: finite,
      ble_sent: finite,
      usb_dropped: finite,
      poll_interval_ms: finite,
      priority_hz: finite,
      link_errors: finite,
      one_pid: boolean,
    },
  },
  obd: { required: { ecu: ecuId, pid: byte, ts_ms: finite, data: obdData } },
  supported: { required: { ecu: ecuId, page, mask } },
  session: { required: { state: sessionState } },
  hello: {
    required: { device: shortText, firmware: shortText },
    optional: {
      device_uuid: deviceUuid,
      poll_interval_ms: positive,
      priority_hz: positive,
      link: shortText,
      protocol: shortText,
    },
  },
  error: { required: { message: shortText } },
  negative: { required: { ecu: ecuId, service: byte, code: byte } },
  adapter_reply: {
    required: { request: shortText, reply: (x) => typeof x === "string" && x.length <= ADAPTER_REPLY_MAX },
    optional: { ts_ms: finite, cut: boolean },
  },
  custom_reply: {
    required: { ts_ms: finite, header: requestHeader, request: shortText },
    optional: { ecu: ecuId, data: replyBytes, refused: byte, answered: boolean, test: boolean },
  },
  ...DIAGNOSTIC_RULES,
};

const RULES = new Map<string, CompiledRules>(
  Object.entries(SETS).map(([type, set]) => [
    type,
    {
      required: Object.entries(set.required),
      optional: Object.entries(set.optional ?? {}),
      extra: set.extra,
    },
  ]),
);

// JSON never yields undefined and no field name here is an Object.prototype member, so undefined
// means the key is missing. A key present with null is present, and null fails every rule.
function passes(fields: Fields, rules: CompiledRules): boolean {
  for (const [key, rule] of rules.required) {
    if (!rule(fields[key])) return false;
  }
  for (const [key, rule] of rules.optional) {
    const value = fields[key];
    if (value !== undefined && !rule(value)) return false;
  }
  return rules.extra ? rules.extra(fields) : true;
}

// `now` is the computer clock used to stamp value messages with `received`.
export function parseDeviceMessage(line: string, now: number = Date.now()): DeviceMessage | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(line);
    // A lone surrogate can only come from a \u escape, which most lines do not hold. A line
    // nested too deeply to walk is dropped like any other fault.
    if (line.includes("\\u")) parsed = wellFormedJson(parsed);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const fields = parsed as Fields;
  if (fields.v !== 1) return null;
  const type = fields.type;
  const rules = typeof type === "string" ? RULES.get(type) : undefined;
  if (!rules || !passes(fields, rules)) return null;
  if (type === "value") {
    fields.received = now;
    // Only the store marks a reading as computed; a line cannot pass for one.
    delete fields.derived;
    delete fields.custom;
  }
  return fields as unknown as DeviceMessage;
}

// PIDs advertised by one supported page, ascending. Bit 31 is PID page+1; bit 0 only announces the
// next page, and multiples of 32 are bitmap pages rather than data PIDs.
export function expandSupportedMask(pageStart: number, bits: number): number[] {
  const pids: number[] = [];
  for (let s = 0; s < 32; s += 1) {
    if (Math.floor(bits / 2 ** (31 - s)) % 2 !== 1) continue;
    const pid = pageStart + s + 1;
    if (pid <= 255 && pid % 32 !== 0) pids.push(pid);
  }
  return pids;
}

// The inverse of expandSupportedMask: the page mask that asks for these PIDs. PIDs outside the
// page and bitmap entries (multiples of 32) are left out, so bit 0 is never set.
export function pageMask(pageStart: number, pids: readonly number[]): number {
  let mask = 0;
  for (const pid of pids) {
    const n = pid - pageStart - 1;
    if (n < 0 || n > 31 || pid % 32 === 0) continue;
    mask |= 1 << (31 - n);
  }
  return mask >>> 0;
}
