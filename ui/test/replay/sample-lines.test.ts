import { describe, expect, it } from "vitest";
import { parseDeviceMessage } from "../../protocol/parse";
import { SampleLines, sampleTime } from "../../replay/sample-lines";
import { REC_T0, second } from "./fake-recordings";

const parsed = (sample: unknown, lines = new SampleLines()) =>
  (lines.lines(sample) ?? []).map(({ at, line }) => ({ at, message: parseDeviceMessage(line, at) }));

const types = (sample: unknown, lines: SampleLines) => (lines.lines(sample) ?? []).map((l) => JSON.parse(l.line).type);

describe("a recorded second as device lines", () => {
  it("gives identity, capabilities and status first, then the updates in time order, each accepted as received", () => {
    const sample = JSON.parse(second({ at: REC_T0, rpm: 1500, speed: 42 }));
    const out = parsed(sample);
    expect(out.every((o) => o.message !== null)).toBe(true);
    expect(out.map((o) => o.message!.type)).toEqual(["hello", "supported", "status", "value", "value", "obd"]);
    const [hello, , , rpm, speed, obd] = out.map((o) => o.message as unknown as Record<string, unknown>);
    expect(hello).toMatchObject({ firmware: "1.4.2", device_uuid: "lmq-0123456789ab", priority_hz: 40 });
    expect(rpm).toMatchObject({ key: "rpm", name: "Engine speed", unit: "rpm", value: 1500, ecu: 2024, pid: 12 });
    expect(speed).toMatchObject({ key: "speed", value: 42 });
    expect(obd).toMatchObject({ data: "0C1AF8", pid: 12 });
    expect(out.map((o) => o.at)).toEqual([
      REC_T0 - 1000,
      REC_T0 - 1000,
      REC_T0 - 1000,
      REC_T0 - 500,
      REC_T0 - 500,
      REC_T0 - 400,
    ]);
  });

  it("sends identity and capabilities again only when they change, or after a reset", () => {
    const lines = new SampleLines();
    const first = JSON.parse(second({ at: REC_T0, rpm: 900 }));
    const same = JSON.parse(second({ at: REC_T0 + 1000, rpm: 950 }));
    const other = JSON.parse(second({ at: REC_T0 + 2000, rpm: 990, uuid: "lmq-ffffffffffff" }));
    expect(types(first, lines)).toEqual(["hello", "supported", "status", "value", "obd"]);
    expect(types(same, lines)).toEqual(["status", "value", "obd"]);
    expect(types(other, lines)).toEqual(["hello", "status", "value", "obd"]);
    lines.reset();
    expect(types(same, lines)).toEqual(["hello", "supported", "status", "value", "obd"]);
  });

  it("sends a channel's value when no update brought it, once, at the channel's own time", () => {
    const coolant = {
      ecu: 2024,
      pid: 5,
      key: "coolant",
      name: "Coolant",
      unit: "°C",
      value: 88,
      timestamp_ms: REC_T0 - 30_000,
      device_ts_ms: 5,
    };
    const lines = new SampleLines();
    const first = parsed(JSON.parse(second({ at: REC_T0, rpm: 900, extraChannels: [coolant] })), lines);
    const values = first.filter((o) => o.message?.type === "value").map((o) => [o.message!.key, o.at]);
    expect(values).toEqual([
      ["coolant", REC_T0 - 30_000],
      ["rpm", REC_T0 - 500],
    ]);
    const next = parsed(JSON.parse(second({ at: REC_T0 + 1000, rpm: 950, extraChannels: [coolant] })), lines);
    expect(next.filter((o) => o.message?.type === "value").map((o) => o.message!.key)).toEqual(["rpm"]);
  });

  it("follows a reading whose updates the recording dropped through its channel, so it does not freeze", () => {
    const coolant = (value: number, at: number) => ({
      ecu: 2024,
      pid: 5,
      key: "coolant",
      name: "Coolant",
      unit: "°C",
      value,
      timestamp_ms: at,
      device_ts_ms: 5,
    });
    const lines = new SampleLines();
    const coolantValues = (at: number, channel: ReturnType<typeof coolant>) =>
      parsed(JSON.parse(second({ at, rpm: 900, extraChannels: [channel] })), lines)
        .filter((o) => o.message?.type === "value" && o.message.key === "coolant")
        .map((o) => [(o.message as { value: number }).value, o.at]);
    expect(coolantValues(REC_T0, coolant(88, REC_T0 - 500))).toEqual([[88, REC_T0 - 500]]);
    // No update of coolant in these seconds, only its channel moving on.
    expect(coolantValues(REC_T0 + 1000, coolant(90, REC_T0 + 600))).toEqual([[90, REC_T0 + 600]]);
    expect(coolantValues(REC_T0 + 2000, coolant(91, REC_T0 + 1700))).toEqual([[91, REC_T0 + 1700]]);
    // The same channel entry again brings nothing new.
    expect(coolantValues(REC_T0 + 3000, coolant(91, REC_T0 + 1700))).toEqual([]);
  });

  // A recording is a file anyone could edit: what does not fit is no sample, or a line the
  // store refuses like any malformed device line.
  it.each([
    ["not an object", 42, false],
    ["no time", { extras: { obd: {} } }, false],
    ["no snapshot", { timestamp_ms: REC_T0, extras: {} }, false],
    ["an empty snapshot", { timestamp_ms: REC_T0, extras: { obd: {} } }, true],
    [
      "arrays of junk",
      { timestamp_ms: REC_T0, extras: { obd: { channels: [1, null], updates: "x", supported: {} } } },
      true,
    ],
  ])("%s", (_, sample, isSample) => {
    expect(sampleTime(sample) !== null).toBe(isSample);
    const out = new SampleLines().lines(sample);
    expect(out === null).toBe(!isSample);
    expect((out ?? []).map((l) => parseDeviceMessage(l.line)).filter((m) => m && m.type !== "hello")).toEqual([]);
  });

  it("builds lines the store refuses from values that are not numbers or readings that are not valid", () => {
    const sample = {
      timestamp_ms: REC_T0,
      extras: {
        obd: {
          updates: [
            { timestamp_ms: REC_T0 - 10, ecu: 2024, pid: 12, key: "rpm", value: "1e3", unit: "rpm", device_ts_ms: 0 },
            { timestamp_ms: REC_T0 - 10, ecu: 99, pid: 12, key: "rpm", value: 1, unit: "rpm", device_ts_ms: 0 },
            { timestamp_ms: "soon", ecu: 2024, pid: 12, key: "rpm", value: 1, unit: "rpm", device_ts_ms: 0 },
            { timestamp_ms: REC_T0 - 10, ecu: 2024, pid: 12, data: "<script>", device_ts_ms: 0 },
          ],
          status: { v: 1, type: "status" },
        },
      },
    };
    const out = new SampleLines().lines(sample)!;
    expect(out.map((l) => parseDeviceMessage(l.line)?.type ?? null).filter((t) => t !== "hello" && t !== null)).toEqual(
      [],
    );
  });
});
