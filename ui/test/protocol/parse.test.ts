import { describe, expect, it } from "vitest";
import { expandSupportedMask, parseDeviceMessage } from "../../protocol/parse";
import { statusFields } from "../support/status-fields";

const NOW = 1_700_000_000_000;

const value = (fields: Record<string, unknown> = {}): string =>
  JSON.stringify({
    v: 1,
    type: "value",
    ts_ms: 10,
    ecu: 2024,
    pid: 12,
    key: "rpm",
    name: "Engine speed",
    unit: "rpm",
    value: 812.5,
    min: 0,
    max: 16383.75,
    ...fields,
  });
const status = (fields: Record<string, unknown> = {}): string =>
  JSON.stringify({ v: 1, ...statusFields({ ts_ms: 10, frames: 100, requests: 10, replies: 9, ...fields }) });
const obd = (fields: Record<string, unknown> = {}): string =>
  JSON.stringify({ v: 1, type: "obd", ecu: 2024, pid: 12, ts_ms: 1, data: "410C1AF8", ...fields });
const supported = (fields: Record<string, unknown> = {}): string =>
  JSON.stringify({ v: 1, type: "supported", ecu: 2024, page: 0, mask: 0x18000000, ...fields });
const hello = (fields: Record<string, unknown> = {}): string =>
  JSON.stringify({ v: 1, type: "hello", device: "Lomex OBD", firmware: "1.4.2", ...fields });
const text = (n: number, unit = "a"): string => unit.repeat(n);
const astral = "😀"; // two UTF-16 code units

const accepted: [string, string][] = [
  ["session started", '{"v":1,"type":"session","state":"started"}'],
  ["session expired", '{"v":1,"type":"session","state":"expired"}'],
  ["v written as 1.0", '{"v":1.0,"type":"session","state":"started"}'],
  ["v written as 1e0", '{"v":1e0,"type":"session","state":"started"}'],
  ["a value message", value()],
  ["value with pid 12.0 and ecu 2031", value({ pid: 12.0, ecu: 2031 })],
  ["value with negative range", value({ min: -40, max: 215, value: -40 })],
  ["value with 256-character texts", value({ key: text(256), name: text(256), unit: text(256) })],
  ["value with 128 astral characters (256 code units)", value({ name: astral.repeat(128) })],
  ["value with empty texts", value({ key: "", name: "", unit: "" })],
  ["value with a huge but finite number", value({ value: 1.7976931348623157e308, max: 1.7976931348623157e308 })],
  ["status", status()],
  ["status with ecu -1", status({ ecu: -1 })],
  [
    "status with all optional fields",
    status({
      ble_ready: true,
      ble_connected: false,
      ble_subscribed: false,
      recording: true,
      ble_dropped: 0,
      ble_sent: 3,
      usb_dropped: -1,
      poll_interval_ms: 0,
      priority_hz: 40,
    }),
  ],
  ["status with an unknown field", status({ firmware_extra: { nested: [1, 2] } })],
  ["obd with mixed-case data", obd({ data: "41aB" })],
  ["obd with empty data", obd({ data: "" })],
  ["obd with 508 data characters", obd({ data: "A".repeat(508) })],
  ["supported page 224, mask 0", supported({ page: 224, mask: 0 })],
  ["supported mask 4294967295", supported({ mask: 4294967295 })],
  ["hello", hello()],
  ["hello with a device_uuid", hello({ device_uuid: "lmq-0123456789ab" })],
  ["hello with positive intervals", hello({ poll_interval_ms: 0.5, priority_hz: 40 })],
  ["error", '{"v":1,"type":"error","message":"CAN bus off"}'],
  ["error with empty message", '{"v":1,"type":"error","message":""}'],
  ["negative", '{"v":1,"type":"negative","ecu":2024,"service":1,"code":18}'],
  ["adapter reply", '{"v":1,"type":"adapter_reply","ts_ms":1,"request":"ATRV","reply":"14.1V\\\\x0D"}'],
  ["adapter reply cut", `{"v":1,"type":"adapter_reply","request":"0902","reply":"${"A".repeat(8192)}","cut":true}`],
  ["a duplicate key: the last one counts", '{"v":2,"v":1,"type":"session","state":"started"}'],
  [
    "deep nesting inside an unknown field",
    `{"v":1,"type":"session","state":"started","x":${"[".repeat(1000)}${"]".repeat(1000)}}`,
  ],
  ["a __proto__ key is kept as a plain field", '{"v":1,"type":"error","message":"m","__proto__":{"polluted":1}}'],
];

const rejected: [string, string][] = [
  ["v 2", '{"v":2,"type":"session","state":"started"}'],
  ["v as a string", '{"v":"1","type":"session","state":"started"}'],
  ["no v", '{"type":"session","state":"started"}'],
  ["v true", '{"v":true,"type":"session","state":"started"}'],
  ["JSON null", "null"],
  ["JSON false", "false"],
  ["JSON 0", "0"],
  ["a bare number", "1"],
  ["a string", '"v"'],
  ["an array", '[{"v":1,"type":"session","state":"started"}]'],
  ["truncated JSON", '{"v":1,"type":"session","state":"sta'],
  ["empty line", ""],
  ["unknown type", '{"v":1,"type":"reading","state":"started"}'],
  ["type in other case", '{"v":1,"type":"Session","state":"started"}'],
  ["missing type", '{"v":1,"state":"started"}'],
  ["non-string type", '{"v":1,"type":1}'],
  ["type naming an Object.prototype member", '{"v":1,"type":"toString"}'],
  ["a duplicate key whose last occurrence fails", '{"v":1,"v":2,"type":"session","state":"started"}'],
  ["session with another state", '{"v":1,"type":"session","state":"running"}'],
  ["value with min equal to max", value({ min: 5, max: 5 })],
  ["value with max below min", value({ min: 5, max: 4 })],
  ["value with ecu 2023", value({ ecu: 2023 })],
  ["value with ecu 2032", value({ ecu: 2032 })],
  ["value with ecu 2024.5", value({ ecu: 2024.5 })],
  ["value with pid 256", value({ pid: 256 })],
  ["value with pid 12.5", value({ pid: 12.5 })],
  ["value with pid -1", value({ pid: -1 })],
  ["value with value 1e400", value({}).replace('"value":812.5', '"value":1e400')],
  ["value with max -1e400", value({}).replace('"min":0', '"min":-1e400')],
  ["value with a numeric string", value({ value: "812" })],
  ["value with value null", value({ value: null })],
  ["value without key", value({ key: undefined })],
  ["value with a 257-character name", value({ name: text(257) })],
  ["value with 129 astral characters (258 code units)", value({ unit: astral.repeat(129) })],
  ["value with 255 characters plus one astral", value({ key: text(255) + astral })],
  ["status without paused", status({ paused: undefined })],
  ["status with paused 0", status({ paused: 0 })],
  ["status with recording null", status({ recording: null })],
  ["status with ble_ready as a string", status({ ble_ready: "true" })],
  ["status with ble_dropped null", status({ ble_dropped: null })],
  ["status with frames as a string", status({ frames: "100" })],
  ["obd with odd-length data", obd({ data: "410" })],
  ["obd with a non-hex character", obd({ data: "41G0" })],
  ["obd with 509 data characters", obd({ data: "A".repeat(509) })],
  ["obd with 510 data characters", obd({ data: "A".repeat(510) })],
  ["obd with spaced data", obd({ data: "41 0C" })],
  ["obd with ecu 2032", obd({ ecu: 2032 })],
  ["supported page 16", supported({ page: 16 })],
  ["supported page 256", supported({ page: 256 })],
  ["supported mask 4294967296", supported({ mask: 4294967296 })],
  ["supported mask -1", supported({ mask: -1 })],
  ["supported mask 1.5", supported({ mask: 1.5 })],
  ["hello with upper-case uuid digits", hello({ device_uuid: "lmq-0123456789AB" })],
  ["hello with 11 uuid digits", hello({ device_uuid: "lmq-0123456789a" })],
  ["hello with 13 uuid digits", hello({ device_uuid: "lmq-0123456789abc" })],
  ["hello with another uuid prefix", hello({ device_uuid: "LMQ-0123456789ab" })],
  ["hello with device_uuid null", hello({ device_uuid: null })],
  ["hello with poll_interval_ms 0", hello({ poll_interval_ms: 0 })],
  ["hello with priority_hz -5", hello({ priority_hz: -5 })],
  ["hello without firmware", hello({ firmware: undefined })],
  ["error without message", '{"v":1,"type":"error"}'],
  ["negative with code 256", '{"v":1,"type":"negative","ecu":2024,"service":1,"code":256}'],
  ["adapter reply without its request", '{"v":1,"type":"adapter_reply","reply":"OK"}'],
  ["adapter reply over-long", `{"v":1,"type":"adapter_reply","request":"0902","reply":"${"A".repeat(8193)}"}`],
];

describe("parseDeviceMessage", () => {
  it.each(accepted)("accepts %s", (_, line) => {
    expect(parseDeviceMessage(line, NOW)).not.toBeNull();
  });

  it.each(rejected)("ignores %s", (_, line) => {
    expect(parseDeviceMessage(line, NOW)).toBeNull();
  });

  it("stamps value messages with the computer clock, replacing a sent received", () => {
    const message = parseDeviceMessage(value({ received: 5 }), NOW);
    expect(message).toMatchObject({ type: "value", received: NOW, ts_ms: 10 });
  });

  it("keeps unknown fields and does not stamp other types", () => {
    const message = parseDeviceMessage(status({ extra: "kept", received: 5 }), NOW);
    expect(message).toMatchObject({ extra: "kept", received: 5 });
  });

  it("never throws, even on extreme nesting", () => {
    const line = `{"v":1,"type":"session","state":"started","x":${"[".repeat(50000)}${"]".repeat(50000)}}`;
    expect(() => parseDeviceMessage(line, NOW)).not.toThrow();
    // With an escape the texts are walked too, however deep.
    const escaped = `{"v":1,"type":"session","state":"started","x":${"[".repeat(50000)}"\\ud800"${"]".repeat(50000)}}`;
    expect(() => parseDeviceMessage(escaped, NOW)).not.toThrow();
  });

  it("leaves the object prototype alone", () => {
    parseDeviceMessage('{"v":1,"type":"error","message":"m","__proto__":{"polluted":1}}', NOW);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe("texts holding a lone surrogate", () => {
  it.each([
    [
      "a value's name and unit",
      value({ name: "Temp\ud800", unit: "\udc00C" }),
      { name: "Temp\ufffd", unit: "\ufffdC" },
    ],
    [
      "a hello's device and firmware",
      hello({ device: "\udbff", firmware: "1.\ud800" }),
      { device: "\ufffd", firmware: "1.\ufffd" },
    ],
    ["a status field unknown here, and its name", status({ "note\udfff": ["\ud83d"] }), { "note\ufffd": ["\ufffd"] }],
    // Written as escapes, the way a lone one arrives.
    ["a surrogate pair, which stays", value({ name: "Car 🚗" }).replace("🚗", "\\ud83d\\ude97"), { name: "Car 🚗" }],
  ])("%s are made well-formed", (_, line, fields) => {
    expect(line).toMatch(/\\ud[89a-f]/i);
    const message = parseDeviceMessage(line, NOW);
    expect(message).toMatchObject(fields);
    expect(JSON.stringify(message)).not.toMatch(/\\ud[89a-f]/i);
  });
});

describe("expandSupportedMask", () => {
  it.each([
    [0, 0x80000001, [1]],
    [0, 0x00180000, [12, 13]],
    [0, 0, []],
    [0, 0x00000001, []],
    [32, 0x80000000, [33]],
    [32, 0x00000002, [63]],
    [224, 0xffffffff, Array.from({ length: 31 }, (_, i) => 225 + i)],
    [0, 0xbe1fa813, [1, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 19, 21, 28, 31]],
  ])("page %i mask %i", (page, mask, pids) => {
    expect(expandSupportedMask(page, mask)).toEqual(pids);
  });
});
