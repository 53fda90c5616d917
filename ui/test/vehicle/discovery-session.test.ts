import { describe, expect, it } from "vitest";
import type { DeviceMessage } from "../../protocol/messages";
import { DiscoverySession } from "../../vehicle/discovery-session";
import { prefixedFailure } from "../../vehicle/profile-store";
import { error, expired, hello, obd, started, status, supported, value } from "./messages";

// The texts as the user reads them, written out rather than taken from the code under test.
const CAN_ERRORS_WARNING = "CAN errors occurred during discovery";
const EXPIRED_REASON = "60-second discovery completed";
const PAUSED_REASON = "Capture paused before the full discovery window finished";

const T0 = 1_700_000_000_000;
// Page 0 advertising PIDs 1, 12 and 13 (bits 31, 20, 19).
const PAGE0 = 0x80180000;

function run(messages: DeviceMessage[], session = new DiscoverySession(" Jaguar XF ")): DiscoverySession {
  messages.forEach((message, i) => {
    session.accept(message, T0 + i * 1000);
  });
  return session;
}

function failureOf(run: () => unknown): string {
  try {
    run();
  } catch (failure) {
    return prefixedFailure(failure);
  }
  throw new Error("expected a failure");
}

describe("DiscoverySession.accept", () => {
  it("starts waiting with the defaults", () => {
    const session = new DiscoverySession("Car");
    expect([session.rpmMax, session.speedMax, session.armed, session.ended, session.canSave]).toEqual([
      8000,
      240,
      false,
      false,
      false,
    ]);
  });

  it("ignores everything before the acknowledgement, expired and paused included", () => {
    const session = run([supported(0x7e8, 0, PAGE0), value(), error("x"), expired(), status({ paused: true })]);
    expect(session.armed).toBe(false);
    expect(session.ended).toBe(false);
    expect(session.ecus.size).toBe(0);
    expect(session.warnings).toEqual([]);
  });

  it("restarts the collection on a second started", () => {
    const session = run([started(), supported(0x7e8, 0, PAGE0), error("bus off"), started()]);
    expect(session.ecus.size).toBe(0);
    expect(session.warnings).toEqual([]);
    expect(session.startedAt).toBe(T0 + 3000);
  });

  it.each([
    ["tx errors", { tx_errors: 1 }, [CAN_ERRORS_WARNING]],
    ["rx errors", { rx_errors: 1 }, [CAN_ERRORS_WARNING]],
    ["a bus state other than OK", { bus_state: 0 }, [CAN_ERRORS_WARNING]],
    ["a clean status", {}, []],
  ])("a status with %s alone flags the scan as expected", (_, fields, warnings) => {
    expect(run([started(), status(fields)]).warnings).toEqual(warnings);
  });

  it("collects each warning text once; CAN errors come from any error counter or bus state", () => {
    const session = run([
      started(),
      error("bus off"),
      error("bus off"),
      status({ tx_errors: 1 }),
      status({ rx_errors: 2 }),
      status({ bus_state: 2 }),
      error("other"),
      status(),
    ]);
    expect(session.warnings).toEqual(["bus off", CAN_ERRORS_WARNING, "other"]);
  });

  it.each([
    ["expired without warnings", [started(), expired()], true, EXPIRED_REASON],
    ["expired after a warning", [started(), error("x"), expired()], false, EXPIRED_REASON],
    ["paused", [started(), status({ paused: true })], false, PAUSED_REASON],
    [
      "paused with CAN errors keeps the warning",
      [started(), status({ paused: true, tx_errors: 3 })],
      false,
      PAUSED_REASON,
    ],
  ])("ends when %s", (_, messages, complete, reason) => {
    const session = run(messages as DeviceMessage[]);
    expect(session.ended).toBe(true);
    expect(session.complete).toBe(complete);
    expect(session.reason).toBe(reason);
  });

  it("keeps pages in arrival order and supported PIDs as a sorted union", () => {
    const session = run([
      started(),
      supported(0x7e8, 32, 0x80020000), // 33, 47
      supported(0x7e8, 0, PAGE0),
      supported(0x7e8, 32, 0x00020001), // 47 again, plus the next-page bit
    ]);
    const ecu = session.ecu(0x7e8);
    expect(ecu.pages).toEqual([32, 0]);
    expect(ecu.supported).toEqual([1, 12, 13, 33, 47]);
  });

  it("observes raw replies except bitmap pages, and decoded readings on any PID", () => {
    const session = run([started(), obd(0x7e9, 0x0d), obd(0x7e9, 0x0d), obd(0x7e9, 0x05), obd(0x7ea, 0x20)]);
    expect(session.ecu(0x7e9).observed).toEqual([0x0d, 0x05]);
    expect(session.ecus.has(0x7ea)).toBe(false);
  });

  it("learns nothing from a reading the store computed", () => {
    const session = run([started(), value({ ecu: 0x7e9, pid: 256, key: "economy", derived: true })]);
    expect(session.ecus.has(0x7e9)).toBe(false);
  });

  it("keeps a metric's first PID and declared range and widens the observed range", () => {
    const session = run([
      started(),
      value({ value: 800 }),
      value({ value: 650, pid: 0x0d, min: -5, max: 5, name: "Other" }),
      value({ value: 900 }),
      value({ key: "load", pid: 0x0c, value: 20, name: "Load", unit: "%" }),
    ]);
    const ecu = session.ecu(0x7e8);
    expect(ecu.observed).toEqual([0x0c, 0x0d]);
    expect(ecu.metrics).toEqual([
      {
        key: "rpm",
        name: "Engine speed",
        unit: "rpm",
        pid: 0x0c,
        min: 0,
        max: 16383.75,
        samples: 3,
        observedMin: 650,
        observedMax: 900,
      },
      {
        key: "load",
        name: "Load",
        unit: "%",
        pid: 0x0c,
        min: 0,
        max: 16383.75,
        samples: 1,
        observedMin: 20,
        observedMax: 20,
      },
    ]);
  });

  it("changes nothing on hello or after it ended", () => {
    const session = run([started(), hello(), expired(), supported(0x7e8, 0, PAGE0), started()]);
    expect(session.ecus.size).toBe(0);
    expect(session.startedAt).toBe(T0);
    expect(session.ended).toBe(true);
  });
});

describe("DiscoverySession.canSave", () => {
  it.each([
    ["raw replies only", [started(), obd(0x7e8, 12), expired()], false],
    ["a page advertising no data PIDs", [started(), supported(0x7e8, 0, 0x00000001), expired()], false],
    ["a page on one ECU", [started(), supported(0x7e8, 0, PAGE0), expired()], true],
    ["a page not yet ended", [started(), supported(0x7e8, 0, PAGE0)], false],
  ])("%s", (_, messages, canSave) => {
    expect(run(messages as DeviceMessage[]).canSave).toBe(canSave);
  });
});

describe("DiscoverySession.finish", () => {
  it("keeps the first reason and end time when called twice", () => {
    const session = new DiscoverySession("Car");
    session.finish(false, "first", 10);
    session.finish(true, "second", 20);
    expect([session.reason, session.endedAt, session.complete]).toEqual(["first", 10, false]);
  });
});

describe("DiscoverySession.profile", () => {
  const ended = (messages: DeviceMessage[], endAt: number, name = " Jaguar XF ") => {
    const session = run([started(), ...messages], new DiscoverySession(name, 7000, 260));
    session.finish(false, "Finished early: unobserved readings may still be available", endAt);
    return session;
  };

  it("builds an independent, validated record", () => {
    const session = ended(
      [supported(0x7e9, 32, 0x80000000), supported(0x7e9, 0, PAGE0), value({ ecu: 0x7e9, pid: 13 }), obd(0x7e9, 12)],
      T0 + 75_400,
    );
    const profile = session.profile("id-1", 42);
    expect(profile).toEqual({
      schema: 1,
      id: "id-1",
      name: "Jaguar XF",
      createdAt: 42,
      protocol: "can-500k-11bit",
      primaryEcu: 0x7e9,
      complete: false,
      durationSeconds: 75.4,
      rpmMax: 7000,
      speedMax: 260,
      fuel: "petrol",
      ecus: [
        {
          id: 0x7e9,
          pages: [0, 32],
          supported: [1, 12, 13, 33],
          observed: [12, 13],
          metrics: [expect.objectContaining({ key: "rpm", samples: 1 })],
        },
      ],
    });
    profile.ecus[0]!.metrics[0]!.samples = 99;
    profile.ecus[0]!.pages.push(64);
    expect(session.ecu(0x7e9).metrics[0]!.samples).toBe(1);
    expect(session.ecu(0x7e9).pages).toEqual([32, 0]);
  });

  it.each([
    [
      "0x7E8 over an ECU with rpm",
      [supported(0x7e9, 0, PAGE0), value({ ecu: 0x7e9 }), supported(0x7e8, 0, PAGE0)],
      0x7e8,
    ],
    ["the first ECU with rpm", [supported(0x7e9, 0, PAGE0), supported(0x7ea, 0, PAGE0), value({ ecu: 0x7ea })], 0x7ea],
    ["the lowest ECU otherwise", [supported(0x7eb, 0, PAGE0), supported(0x7ea, 0, PAGE0)], 0x7ea],
  ])("chooses %s as primary", (_, messages, primary) => {
    expect(ended(messages, T0 + 60_000).profile("id", 0).primaryEcu).toBe(primary);
  });

  it("leaves out ECUs with neither a page nor an observed PID", () => {
    const session = ended([supported(0x7e8, 0, PAGE0), supported(0x7e9, 0, 0x00000001)], T0 + 1000);
    session.ecu(0x7ea);
    expect(session.profile("id", 0).ecus.map((ecu) => ecu.id)).toEqual([0x7e8, 0x7e9]);
  });

  it.each([
    ["an end before the start", T0 - 5000, 0],
    ["more than an hour", T0 + 4_000_000, 3600],
  ])("clamps the duration for %s", (_, endAt, seconds) => {
    expect(ended([supported(0x7e8, 0, PAGE0)], endAt).profile("id", 0).durationSeconds).toBe(seconds);
  });

  it.each([
    [
      "no supported list",
      [obd(0x7e8, 12)],
      "Jaguar",
      "Error: No supported PID list was received. Turn ignition ON, check CAN0 RW and try again. A different protocol may require adapter support.",
    ],
    ["a blank name", [supported(0x7e8, 0, PAGE0)], "   ", "Error: Check the vehicle name and gauge display limits."],
    [
      "a unit of 25 characters",
      [supported(0x7e8, 0, PAGE0), value({ unit: "u".repeat(25) })],
      "Jaguar",
      "Error: Check the vehicle name and gauge display limits.",
    ],
    [
      "a reading on a bitmap PID",
      [supported(0x7e8, 0, PAGE0), value({ pid: 0x20 })],
      "Jaguar",
      "Error: Check the vehicle name and gauge display limits.",
    ],
  ])("fails on %s and may be asked again", (_, messages, name, text) => {
    const session = ended(messages as DeviceMessage[], T0 + 1000, name);
    expect(failureOf(() => session.profile("id", 0))).toBe(text);
    expect(failureOf(() => session.profile("id", 0))).toBe(text);
  });

  it.each([
    [
      "the interface",
      null,
      "Error: No supported PID list was received. Turn ignition ON, check CAN0 RW and try again. A different protocol may require adapter support.",
    ],
    [
      "an ELM327",
      { device: "ELM327 v1.5", protocol: "ISO 9141-2" },
      "Error: No supported PID list was received. Turn ignition ON, check that the adapter is plugged in and try again. The ELM327 v1.5 finds the vehicle’s protocol itself.",
    ],
  ])("without a supported list over %s, names what to check on it", (_, adapter, text) => {
    const session = run([started(), obd(0x7e8, 12)], new DiscoverySession("Car", 7000, 260, "petrol", adapter));
    session.finish(false, "Finished early: unobserved readings may still be available", T0 + 1000);
    expect(failureOf(() => session.profile("id", 0))).toBe(text);
  });
});
