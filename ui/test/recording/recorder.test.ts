import { beforeEach, describe, expect, it } from "vitest";
import { PAUSE, RECORD } from "../../protocol/commands";
import type { DeviceMessage } from "../../protocol/messages";
import { parseDeviceMessage } from "../../protocol/parse";
import { TelemetryCollector } from "../../recording/telemetry-collector";
import type { TelemetrySample } from "../../recording/telemetry-sample";
import { Recorder, RESUME_WINDOW_MS } from "../../recording/recorder";
import { FakeClock } from "../support/fake-clock";
import { HiddenPageClock } from "../support/hidden-page-clock";
import { RecorderScript } from "../support/recorder-script";
import { statusFields } from "../support/status-fields";

const UUID = "lmq-175d254cf6cb";
const PATH = "/home/u/Documents/ZelkOBD Recordings/zelk-obd-1700000000000000000.ndjson";

let clock: FakeClock;
let script: RecorderScript;
let collector: TelemetryCollector;
let recorder: Recorder;
let notices: { text: string; error: boolean }[];

const run = (ms: number) => clock.run(ms);

function feed(fields: Record<string, unknown>): void {
  const message = parseDeviceMessage(JSON.stringify({ v: 1, ...fields }), clock.now()) as DeviceMessage;
  collector.accept(message, clock.now());
}
const hello = () => feed({ type: "hello", device: "Lomex", firmware: "1.4.2", device_uuid: UUID, priority_hz: 20 });
const status = (paused: boolean) => feed(statusFields({ paused }));
const obd = (pid = 12) => feed({ type: "obd", ecu: 2024, pid, ts_ms: 1, data: "410C1AF8" });

const sends = () => script.log.filter((c) => c === RECORD || c === PAUSE);

let vehicle: string | null = null;

function newRecorder(): Recorder {
  return new Recorder({
    clock,
    backend: {
      startTelemetryLog: async () => {
        await script.call("start_telemetry_log");
        return PATH;
      },
      appendTelemetryLog: async (sample) => {
        await script.call("append_telemetry_log");
        script.samples.push(sample as TelemetrySample);
      },
      stopTelemetryLog: () => script.call("stop_telemetry_log"),
      showRecording: (name) => script.call(`show ${name}`),
    },
    send: (command) => script.call(command),
    showNotice: (text, error = false) => notices.push({ text, error }),
    renderApp: () => undefined,
    collector,
    armActive: () => script.call("armActive"),
    vehicleName: () => vehicle,
    activeEcu: () => 2024,
    dataNow: () => clock.now(),
  });
}

beforeEach(() => {
  vehicle = null;
  clock = new FakeClock();
  script = new RecorderScript();
  collector = new TelemetryCollector();
  notices = [];
  recorder = newRecorder();
  hello();
  status(false);
});

// Starts a recording 100 ms before the loop's next tick: updates stamped with the start's own
// millisecond belong to the time before it.
async function recordingStarted(): Promise<void> {
  await recorder.toggleRecording();
  expect(recorder.recording()).toBe(true);
  await run(100);
  script.log = [];
}

describe("the record button", () => {
  it("opens the file, arms the profile, sends RECORD, and only then records", async () => {
    await recorder.toggleRecording();
    expect(script.log).toEqual(["start_telemetry_log", "armActive", RECORD]);
    expect(recorder.recording()).toBe(true);
    expect(recorder.busy()).toBe(false);

    await recorder.toggleRecording();
    expect(script.log.slice(3)).toEqual([PAUSE, "stop_telemetry_log"]);
    expect(recorder.recording()).toBe(false);
    expect(notices).toEqual([]);
  });

  it.each([
    ["the file cannot be opened", "start_telemetry_log", "unknown path", ["start_telemetry_log"]],
    ["arming fails", "armActive", "Not connected", ["start_telemetry_log", "armActive", "stop_telemetry_log"]],
    ["RECORD fails", RECORD, "Not connected", ["start_telemetry_log", "armActive", RECORD, "stop_telemetry_log"]],
  ])("when %s nothing records and the failure is shown", async (_, step, failure, calls) => {
    script.failures.set(step, failure);
    await recorder.toggleRecording();
    expect(script.log).toEqual(calls);
    expect(recorder.recording()).toBe(false);
    expect(notices).toEqual([{ text: failure, error: true }]);
    await run(6000);
    expect(script.log).toEqual(calls);
  });

  it("ignores a second click while the first is busy", async () => {
    script.hold.add("start_telemetry_log");
    const first = recorder.toggleRecording();
    expect(recorder.busy()).toBe(true);
    await recorder.toggleRecording();
    script.release("start_telemetry_log");
    await first;
    expect(script.log.filter((c) => c === "start_telemetry_log")).toHaveLength(1);
  });
});

describe("the loop", () => {
  it("runs only while a recording does", async () => {
    await run(3000);
    expect(clock.pending).toBe(0);
    await recordingStarted();
    expect(clock.pending).toBe(1);
    await recorder.toggleRecording();
    expect(clock.pending).toBe(0);
    await run(3000);
    expect(script.log).toEqual([PAUSE, "stop_telemetry_log"]);
  });

  it("writes one sample per second of what arrived in it and repeats RECORD every fifth tick", async () => {
    obd(); // at the start's own millisecond: never recorded
    await recordingStarted();
    for (let second = 0; second < 10; second++) {
      obd();
      await run(1000);
    }
    expect(script.samples).toHaveLength(10);
    expect(script.samples.map((s) => s.extras.obd.updates.map((u) => u.sequence))).toEqual(
      [2, 3, 4, 5, 6, 7, 8, 9, 10, 11].map((n) => [n]),
    );
    expect(script.samples[0]!.timestamp_ms).toBe(clock.now() - 9100);
    expect(sends()).toEqual([RECORD, RECORD]);
    expect(recorder.statusText()).toMatch(/^Recording 10 payloads to /);
  });

  it("samples once a second and keeps RECORD going in a hidden page, whose timers fire on whole seconds", async () => {
    clock = new HiddenPageClock();
    recorder = newRecorder();
    hello();
    status(false);
    await recordingStarted();
    for (let second = 0; second < 10; second++) {
      obd();
      await run(1000);
    }
    expect(script.samples).toHaveLength(10);
    expect(sends()).toEqual([RECORD, RECORD]);
  });

  it.each([
    ["back", -5000],
    ["forward", 5000],
  ])("takes every update once when the wall clock steps %s", async (_, step) => {
    await recordingStarted();
    for (let second = 0; second < 6; second++) {
      if (second === 2) clock.stepWallClock(step);
      obd();
      await run(500);
      obd();
      await run(500);
    }
    const sequences = script.samples.flatMap((s) => s.extras.obd.updates.map((u) => u.sequence));
    expect(sequences).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  it("writes nothing while the interface is paused but keeps RECORD going", async () => {
    await recordingStarted();
    status(true);
    for (let i = 0; i < 10; i++) {
      obd();
      await run(1000);
    }
    expect(script.samples).toEqual([]);
    expect(sends()).toEqual([RECORD, RECORD]);

    status(false);
    await run(1000);
    expect(script.samples).toEqual([]); // the paused seconds are not carried over
    obd();
    await run(1000);
    expect(script.samples.map((s) => s.extras.obd.updates.length)).toEqual([1]);
  });

  it.each([
    ["an append", "append_telemetry_log", "Telemetry sample too large", 1, 0],
    ["the keep-alive RECORD", RECORD, "Not connected", 5, 5],
  ])("a failure of %s ends the recording with its text", async (_, step, failure, atTick, saved) => {
    await recordingStarted();
    script.failures.set(step, failure);
    for (let i = 0; i < 6; i++) {
      obd();
      await run(1000);
    }
    expect(notices).toEqual([{ text: failure, error: true }]);
    expect(recorder.recording()).toBe(false);
    expect(script.log.slice(-2)).toEqual([PAUSE, "stop_telemetry_log"]);
    const appends = script.log.filter((c) => c === "append_telemetry_log").length;
    expect(appends).toBe(atTick);
    expect(recorder.statusText()).toMatch(new RegExp(`^Saved ${saved} payloads: `));
  });

  it("shows a failed close after a failed tick instead of losing it", async () => {
    await recordingStarted();
    script.failures.set("append_telemetry_log", "No space left on device");
    script.failures.set("stop_telemetry_log", "poisoned lock: another task failed inside");
    obd();
    await run(1100);
    expect(notices.map((n) => n.text)).toEqual([
      "No space left on device",
      "poisoned lock: another task failed inside",
    ]);
  });

  it("never overlaps ticks: a slow append holds the next ticks back", async () => {
    await recordingStarted();
    script.hold.add("append_telemetry_log");
    obd();
    await run(3500);
    expect(script.log).toEqual(["append_telemetry_log"]);
    script.release("append_telemetry_log");
    obd();
    await run(1000);
    expect(script.log).toEqual(["append_telemetry_log", "append_telemetry_log"]);
  });
});

describe("a stop while the record button is still starting", () => {
  it.each([
    ["the file is opening", "start_telemetry_log", ["start_telemetry_log", "stop_telemetry_log"]],
    ["the profile is arming", "armActive", ["start_telemetry_log", "armActive", "stop_telemetry_log"]],
    ["RECORD is going out", RECORD, ["start_telemetry_log", "armActive", RECORD, PAUSE, "stop_telemetry_log"]],
  ])("cancels the start while %s: the file is closed and nothing records", async (_, step, calls) => {
    script.hold.add(step);
    const pressed = recorder.toggleRecording();
    await run(10);
    expect(script.held.has(step)).toBe(true);
    const stopped = recorder.stopRecording();
    script.release(step);
    await stopped;
    expect(script.log).toEqual(calls);
    await pressed;
    expect(recorder.recording()).toBe(false);
    obd();
    await run(6000);
    expect(script.log).toEqual(calls);
    expect(notices).toEqual([]);
    expect(recorder.statusText()).toMatch(/^Saved 0 payloads: /);
  });

  it("a lost link during the start closes the file and keeps the failed RECORD quiet", async () => {
    script.hold.add(RECORD);
    const pressed = recorder.toggleRecording();
    await run(10);
    recorder.linkLost();
    script.failures.set(RECORD, "Not connected");
    script.release(RECORD);
    await pressed;
    await run(6000);
    expect(script.log).toEqual(["start_telemetry_log", "armActive", RECORD, "stop_telemetry_log"]);
    expect([recorder.recording(), notices]).toEqual([false, []]);
  });
});

describe("stops racing a tick", () => {
  it("sends no keep-alive after the stop's PAUSE when the fifth tick was still appending", async () => {
    await recordingStarted();
    for (let second = 0; second < 4; second++) {
      obd();
      await run(1000);
    }
    script.hold.add("append_telemetry_log");
    obd();
    await run(1000);
    expect(script.held.has("append_telemetry_log")).toBe(true);
    const stopped = recorder.stopRecording();
    await run(50);
    script.release("append_telemetry_log");
    await run(100);
    await stopped;
    expect(script.log.slice(-3)).toEqual(["append_telemetry_log", PAUSE, "stop_telemetry_log"]);
    expect(sends()).toEqual([PAUSE]);
  });

  it("waits for the append in flight, closes the file once, and appends nothing after", async () => {
    await recordingStarted();
    script.hold.add("append_telemetry_log");
    obd();
    await run(1000);
    expect(script.held.has("append_telemetry_log")).toBe(true);

    // The button, Pause and a link loss all at once.
    const stops = [recorder.stopRecording(), recorder.stopRecording()];
    recorder.linkLost();
    await run(200);
    expect(script.log).toEqual(["append_telemetry_log", PAUSE]);

    script.release("append_telemetry_log");
    await run(3000);
    await Promise.all(stops);
    expect(script.log).toEqual(["append_telemetry_log", PAUSE, "stop_telemetry_log"]);
    expect(recorder.recording()).toBe(false);
    expect(notices).toEqual([]);
  });

  it("a stop whose PAUSE fails still closes the file", async () => {
    await recordingStarted();
    script.failures.set(PAUSE, "Not connected");
    await recorder.stopRecording();
    expect(script.log).toEqual([PAUSE, "stop_telemetry_log"]);
    expect(notices).toEqual([]);
  });

  it("a failed close reaches the caller", async () => {
    await recordingStarted();
    script.failures.set("stop_telemetry_log", "poisoned lock: another task failed inside");
    await expect(recorder.stopRecording()).rejects.toBe("poisoned lock: another task failed inside");
    expect(recorder.recording()).toBe(false);
  });

  it("a lost link resets the collector and names the closed file", async () => {
    await recordingStarted();
    obd();
    await run(1000);
    recorder.linkLost();
    await run(100);
    expect(collector.hasDeviceIdentity()).toBe(false);
    expect(script.log.slice(-2)).toEqual([PAUSE, "stop_telemetry_log"]);
    expect(recorder.statusText()).toBe(
      `Saved 1 payload: ${PATH} · Target — Hz · Received: RPM 0 Hz / Speed 0 Hz · Local recording, no desktop cloud upload`,
    );
  });
});

describe("the drive a recording belongs to", () => {
  const driveOf = (i: number) => script.samples[i]!.extras.drive;

  it("names the vehicle, shows its progress, and goes on from a file an unplug cut short", async () => {
    vehicle = "Family estate";
    await recordingStarted();
    obd();
    await run(1000);
    expect(recorder.progressText()).toBe("REC 0:01 · 1 sample");
    expect(recorder.savedFile()).toBeNull();
    expect(driveOf(0)).toEqual({ adapter: "Lomex", vehicle_name: "Family estate", continues: null });
    recorder.linkLost();
    await run(100);
    expect([recorder.progressText(), recorder.savedFile()]).toEqual(["", PATH]);
    await recorder.showSaved();
    expect(script.log.at(-1)).toBe("show zelk-obd-1700000000000000000.ndjson");

    // The link is back within the window: the new file goes on from the one cut short.
    hello();
    status(false);
    await recordingStarted();
    obd();
    await run(1000);
    expect(driveOf(1)).toEqual({
      adapter: "Lomex",
      vehicle_name: "Family estate",
      continues: "zelk-obd-1700000000000000000.ndjson",
    });

    // A stop by the driver ends the drive: the next recording is a drive of its own.
    await recorder.toggleRecording();
    await recordingStarted();
    obd();
    await run(1000);
    expect(driveOf(2)!.continues).toBeNull();
  });

  it("starts a drive of its own when the link comes back too late", async () => {
    await recordingStarted();
    obd();
    await run(1000);
    recorder.linkLost();
    await run(RESUME_WINDOW_MS + 1000);
    hello();
    status(false);
    await recordingStarted();
    obd();
    await run(1000);
    expect(driveOf(1)!.continues).toBeNull();
  });
});
