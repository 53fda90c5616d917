// Properties of the device-line gate over generated lines: parsing never throws, whatever it
// accepts obeys every message rule (checked here independently of the parser's rule table), a
// well-formed message is accepted, and a rejected line changes nothing but the console.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { LiveStore } from "../../protocol/live-store";
import { parseDeviceMessage } from "../../protocol/parse";

const RUNS = 3000;
const T0 = 1_700_000_000_000;

type Fields = Record<string, unknown>;

const isNumber = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);
const isInt = (x: unknown, lo: number, hi: number): boolean => isNumber(x) && Number.isInteger(x) && x >= lo && x <= hi;
const isShortText = (x: unknown): boolean => typeof x === "string" && x.length <= 256;
const isEcu = (x: unknown): boolean => isInt(x, 0x7e8, 0x7ef);
const isByte = (x: unknown): boolean => isInt(x, 0, 255);
const absentOr = (x: unknown, rule: (y: unknown) => boolean): boolean => x === undefined || rule(x);

// The message rules, one type at a time.
function obeysRules(m: Fields): boolean {
  if (m.v !== 1) return false;
  switch (m.type) {
    case "value":
      return (
        isNumber(m.ts_ms) &&
        isEcu(m.ecu) &&
        isByte(m.pid) &&
        isShortText(m.key) &&
        isShortText(m.name) &&
        isShortText(m.unit) &&
        isNumber(m.value) &&
        isNumber(m.min) &&
        isNumber(m.max) &&
        (m.max as number) > (m.min as number) &&
        m.received === T0
      );
    case "status":
      return (
        ["ts_ms", "ecu", "requests", "replies"].every((k) => isNumber(m[k])) &&
        // An ELM327 cannot see the CAN controller's counters and leaves them out.
        ["frames", "tx_errors", "rx_errors", "bus_state", "rx_missed"].every((k) => absentOr(m[k], isNumber)) &&
        typeof m.paused === "boolean" &&
        ["ble_ready", "ble_connected", "ble_subscribed", "recording"].every((k) =>
          absentOr(m[k], (x) => typeof x === "boolean"),
        ) &&
        ["ble_dropped", "ble_sent", "usb_dropped", "poll_interval_ms", "priority_hz"].every((k) =>
          absentOr(m[k], isNumber),
        )
      );
    case "obd":
      return (
        isEcu(m.ecu) &&
        isByte(m.pid) &&
        isNumber(m.ts_ms) &&
        typeof m.data === "string" &&
        m.data.length <= 508 &&
        /^(?:[0-9A-Fa-f]{2})*$/.test(m.data)
      );
    case "supported":
      return isEcu(m.ecu) && isByte(m.page) && (m.page as number) % 32 === 0 && isInt(m.mask, 0, 0xffffffff);
    case "session":
      return m.state === "started" || m.state === "expired";
    case "hello":
      return (
        isShortText(m.device) &&
        isShortText(m.firmware) &&
        absentOr(m.device_uuid, (x) => typeof x === "string" && /^lmq-[0-9a-f]{12}$/.test(x)) &&
        absentOr(m.poll_interval_ms, (x) => isNumber(x) && x > 0) &&
        absentOr(m.priority_hz, (x) => isNumber(x) && x > 0)
      );
    case "error":
      return isShortText(m.message);
    case "negative":
      return isEcu(m.ecu) && isByte(m.service) && isByte(m.code);
    default:
      return false;
  }
}

// Well-formed messages of every type.
const ecu = fc.integer({ min: 0x7e8, max: 0x7ef });
const byte = fc.integer({ min: 0, max: 255 });
// JSON has no -0: it reads back as 0.
const num = fc.double({ noNaN: true, noDefaultInfinity: true }).map((x) => x + 0);
const text = fc.string({ unit: "binary", maxLength: 256 }).filter((s) => s.length <= 256);
const hex = fc
  .array(fc.constantFrom(..."0123456789abcdefABCDEF"), { maxLength: 254 })
  .map((d) => d.join(""))
  .map((s) => (s.length % 2 === 0 ? s : s.slice(1)));
const valid: fc.Arbitrary<Fields> = fc
  .oneof(
    fc.record({
      type: fc.constant("value"),
      ts_ms: num,
      ecu,
      pid: byte,
      key: text,
      name: text,
      unit: text,
      value: num,
      min: fc.integer({ min: -1000, max: 0 }),
      max: fc.integer({ min: 1, max: 1000 }),
    }),
    fc.record(
      {
        type: fc.constant("status"),
        ts_ms: num,
        ecu: num,
        frames: num,
        requests: num,
        replies: num,
        tx_errors: num,
        rx_errors: num,
        bus_state: num,
        rx_missed: num,
        paused: fc.boolean(),
        recording: fc.boolean(),
        usb_dropped: num,
      },
      {
        requiredKeys: ["type", "ts_ms", "ecu", "requests", "replies", "paused"],
      },
    ),
    fc.record({ type: fc.constant("obd"), ecu, pid: byte, ts_ms: num, data: hex }),
    fc.record({
      type: fc.constant("supported"),
      ecu,
      page: fc.constantFrom(0, 32, 64, 96, 128, 160, 192, 224),
      mask: fc.integer({ min: 0, max: 0xffffffff }),
    }),
    fc.record({ type: fc.constant("session"), state: fc.constantFrom("started", "expired") }),
    fc.record(
      {
        type: fc.constant("hello"),
        device: text,
        firmware: text,
        device_uuid: fc.stringMatching(/^lmq-[0-9a-f]{12}$/),
        poll_interval_ms: fc.integer({ min: 1, max: 1000 }),
      },
      { requiredKeys: ["type", "device", "firmware"] },
    ),
    fc.record({ type: fc.constant("error"), message: text }),
    fc.record({ type: fc.constant("negative"), ecu, service: byte, code: byte }),
  )
  .map((fields) => ({ v: 1, ...fields }));

// A well-formed message with one field changed, removed or added, or the version changed.
const nearMiss: fc.Arbitrary<string> = fc
  .tuple(valid, fc.nat(), fc.jsonValue(), fc.constantFrom("set", "delete", "add", "version"))
  .map(([fields, pick, replacement, how]) => {
    const keys = Object.keys(fields);
    const key = keys[pick % keys.length]!;
    const copy: Fields = { ...fields };
    if (how === "set") copy[key] = replacement;
    else if (how === "delete") delete copy[key];
    else if (how === "add") copy[`extra${pick}`] = replacement;
    else copy.v = replacement;
    return JSON.stringify(copy);
  });

// Anything a serial line may hold.
const anyLine = fc.oneof(
  nearMiss,
  fc.string({ unit: "binary", maxLength: 300 }),
  fc.json(),
  valid.map((f) => JSON.stringify(f).slice(0, -1)),
);

describe("parseDeviceMessage properties", () => {
  it("never throws, and accepts only messages that obey every rule", () => {
    fc.assert(
      fc.property(anyLine, (line) => {
        const message = parseDeviceMessage(line, T0);
        if (message) expect(obeysRules(message as unknown as Fields)).toBe(true);
      }),
      { numRuns: RUNS },
    );
  });

  it("accepts every well-formed message with all its fields", () => {
    fc.assert(
      fc.property(valid, (fields) => {
        const message = parseDeviceMessage(JSON.stringify(fields), T0);
        expect(message).not.toBeNull();
        expect(message).toMatchObject(fields);
      }),
      { numRuns: RUNS },
    );
  });
});

// A store with a reading, a raw payload, supported PIDs, a status and a device label.
function populated(): { store: LiveStore; notices: string[] } {
  // The messages the store told its listeners of: the ones the notice line hears about.
  const notices: string[] = [];
  const store = new LiveStore({ showingData: () => true, now: () => T0 });
  store.subscribe((message) => {
    if (message) notices.push(message.type);
  });
  const line = (fields: Fields) => store.handleDeviceLine(JSON.stringify({ v: 1, ...fields }));
  line({ type: "hello", device: "Bench", firmware: "1" });
  line({
    type: "value",
    ts_ms: 0,
    ecu: 0x7e8,
    pid: 12,
    key: "rpm",
    name: "Engine speed",
    unit: "rpm",
    value: 800,
    min: 0,
    max: 8000,
  });
  line({ type: "obd", ecu: 0x7e8, pid: 12, ts_ms: 0, data: "410C0C80" });
  line({ type: "supported", ecu: 0x7e8, page: 0, mask: 0xbe1fa813 });
  line({
    type: "status",
    ts_ms: 0,
    ecu: 2024,
    frames: 1,
    requests: 1,
    replies: 1,
    tx_errors: 0,
    rx_errors: 0,
    bus_state: 1,
    rx_missed: 0,
    paused: false,
  });
  return { store, notices };
}

function snapshot(store: LiveStore, notices: string[]): string {
  return JSON.stringify({
    readings: [...store.readings],
    raw: [...store.rawPayloads],
    supported: [...store.supportedPids].map(([k, v]) => [k, [...v]]),
    status: store.lastStatus,
    statusAt: store.lastStatusAt,
    label: store.deviceLabel,
    notices,
  });
}

describe("handleDeviceLine properties", () => {
  it("never throws; a rejected line reaches the console and changes nothing else", () => {
    fc.assert(
      fc.property(anyLine, (line) => {
        const { store, notices } = populated();
        const before = snapshot(store, notices);
        store.handleDeviceLine(line);
        expect(store.consoleLines.lines().at(-1)).toBe(line);
        if (parseDeviceMessage(line, T0) === null) expect(snapshot(store, notices)).toBe(before);
      }),
      { numRuns: RUNS },
    );
  });
});
