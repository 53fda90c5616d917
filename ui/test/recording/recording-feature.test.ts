// @vitest-environment happy-dom
// The recording feature in the real shell: the Record button, the status line, and the stop that
// Pause, Disconnect and a lost link run before anything else.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import type { TelemetrySample } from "../../recording/telemetry-sample";
import { startApp } from "../../shell/app";
import { handleSerialEvent, pauseScan, refreshPorts, toggleConnection } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { button, deviceLine, FakeHost, statusLine, text } from "../shell/harness";
import { FakeClock } from "../support/fake-clock";
import { profile } from "../vehicle/fixtures";
import { setLinkUp } from "../support/link";
import { answerListing } from "../replay/fake-recordings";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

const PATH = "/home/u/Documents/ZelkOBD Recordings/zelk-obd-1700000000000000000.ndjson";
const UUID = "lmq-175d254cf6cb";

let shell: Shell;
let host: FakeHost;
let clock: FakeClock;

const run = (ms: number) => clock.run(ms);
const line = (fields: Record<string, unknown>) =>
  handleSerialEvent(shell, { connection: shell.link.generation, kind: "line", line: deviceLine(fields) });
const hello = (uuid: string | null = UUID) =>
  line({ type: "hello", device: "Lomex", firmware: "2.3.1", priority_hz: 10, ...(uuid ? { device_uuid: uuid } : {}) });
const rpmReply = () => line({ type: "obd", ecu: 2024, pid: 12, ts_ms: 1, data: "410C1AF8" });
// What the backend was asked, with interface commands by their text.
const asked = () => host.calls.map(([c, args]) => (c === "send_command" ? String(args.command) : c));
const notice = () => ({ text: text("notice"), error: document.getElementById("notice")!.classList.contains("error") });

async function connected(): Promise<void> {
  await refreshPorts(shell);
  await toggleConnection(shell);
  handleSerialEvent(shell, { connection: shell.link.generation, kind: "line", line: statusLine() });
}

// Chooses the saved vehicle in the setup view, which arms it and opens the dashboard.
async function usedProfile(): Promise<void> {
  shell.navigate("vehicle");
  document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
  await run(10);
  expect(shell.currentView()).toBe("overview");
}

// A discovery from the wizard, reviewed and saved on this computer.
async function discoveredAndSaved(): Promise<void> {
  shell.navigate("vehicle");
  (document.getElementById("vehicle-name") as HTMLInputElement).value = "Jaguar XF";
  button("learn-start").click();
  await run(10);
  line({ type: "session", state: "started" });
  line({ type: "supported", ecu: 2024, page: 0, mask: 0x80180000 });
  line({ type: "session", state: "expired" });
  shell.renderApp();
  button("learn-save").click();
  expect(text("setup-message")).toBe("Saved Jaguar XF on this computer.");
}

async function recording(): Promise<void> {
  hello();
  shell.renderApp();
  button("record").click();
  await run(10);
  expect(text("record")).toBe("Stop recording");
  host.calls = [];
}

beforeEach(async () => {
  document.body.innerHTML = '<div id="app"></div>';
  host = new FakeHost();
  host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
  host.replies.set("start_telemetry_log", PATH);
  clock = new FakeClock();
  const store = new MemoryStore();
  store.setItem(PROFILES_KEY, JSON.stringify([profile()]));
  shell = startApp(document.getElementById("app"), { host, desktop: true, clock, store })!;
  await connected();
});
afterEach(() => shell.stopRenderTimer());

describe("the Record button", () => {
  it.each([
    ["before any hello", () => undefined, true],
    ["after a hello without device_uuid", () => hello(null), true],
    ["after a hello with device_uuid", () => hello(), false],
    [
      "after a hello and a new connect, which clears it",
      async () => {
        hello();
        await toggleConnection(shell);
        await toggleConnection(shell);
      },
      true,
    ],
    [
      "after a hello and a disconnect, with the hello's link gone",
      async () => {
        hello();
        await toggleConnection(shell);
        setLinkUp(shell.link, true);
      },
      true,
    ],
    [
      "after a hello and Use profile, which clears the live data",
      async () => {
        hello();
        await usedProfile();
      },
      false,
    ],
    [
      "after a hello and a wizard discovery, which clears the live data",
      async () => {
        hello();
        await discoveredAndSaved();
      },
      false,
    ],
  ])("%s is disabled: %s", async (_, arrange, disabled) => {
    await arrange();
    shell.renderApp();
    expect(button("record").disabled).toBe(disabled);
  });

  it("records, shows the file and blocks Start, then saves", async () => {
    hello();
    shell.renderApp();
    expect(text("recording-status")).toBe(
      "Target 10 Hz · Received: RPM 0 Hz / Speed 0 Hz · Local recording, no desktop cloud upload",
    );
    button("record").click();
    await run(10);
    expect(asked().slice(-2)).toEqual(["start_telemetry_log", "RECORD"]);
    expect([text("record"), button("start").disabled]).toEqual(["Stop recording", true]);
    expect(text("recording-status")).toBe(`Recording 0 payloads to ${PATH} · No GPS on this interface`);

    rpmReply();
    await run(1000);
    const [args] = host.commands("append_telemetry_log");
    expect((args!.sample as TelemetrySample).extras.obd.updates).toHaveLength(1);
    shell.renderApp();
    expect(text("recording-status")).toMatch(/^Recording 1 payload to /);

    button("record").click();
    await run(20);
    expect(asked().slice(-2)).toEqual(["PAUSE", "stop_telemetry_log"]);
    expect([text("record"), button("start").disabled]).toEqual(["Record to file", false]);
    expect(text("recording-status")).toMatch(/^Saved 1 payload: .+ · Target 10 Hz · /);
  });
});

// An interface that pauses when its scan window ends went without readings until the next
// keep-alive, up to five seconds of a recording.
describe("the end of a scan while recording", () => {
  it("sends the keep-alive at once, and nothing while not recording", async () => {
    const expired = () => line({ type: "session", state: "expired", ts_ms: 60_000 });
    hello();
    shell.renderApp();
    expired();
    await run(10);
    expect(asked()).not.toContain("RECORD");
    await recording();
    expired();
    await run(10);
    expect(asked()).toEqual(["RECORD"]);
  });
});

describe("a hello that arrives before connect_serial returns", () => {
  it("keeps recording possible for the new link", async () => {
    await toggleConnection(shell);
    host.hold.add("connect_serial");
    const pending = toggleConnection(shell);
    await run(10);
    hello();
    host.held.get("connect_serial")!();
    await pending;
    shell.renderApp();
    expect([shell.link.up, button("record").disabled]).toEqual([true, false]);
  });
});

describe("stopping with the link", () => {
  it("Pause ends the recording before its own PAUSE", async () => {
    await recording();
    await pauseScan(shell);
    expect(asked()).toEqual(["PAUSE", "stop_telemetry_log", "PAUSE"]);
    expect(text("notice")).toBe("Pausing acquisition…");
  });

  it("Disconnect ends the recording before the link closes", async () => {
    await recording();
    await toggleConnection(shell);
    expect(asked()).toEqual(["PAUSE", "stop_telemetry_log", "disconnect_serial"]);
  });

  it.each([
    ["Pause", () => pauseScan(shell), ["PAUSE", "stop_telemetry_log", "PAUSE"]],
    ["Disconnect", () => toggleConnection(shell), ["PAUSE", "stop_telemetry_log", "disconnect_serial"]],
  ])("%s while RECORD of a start is going out cancels the start before its own step", async (_, act, after) => {
    hello();
    shell.renderApp();
    host.hold.add("send_command");
    button("record").click();
    await run(10);
    expect(asked().at(-1)).toBe("RECORD");
    host.hold.delete("send_command");
    const acted = act();
    host.held.get("send_command")!();
    await acted;
    await run(6000);
    const calls = asked();
    expect(calls.slice(calls.lastIndexOf("RECORD") + 1)).toEqual(after);
    expect(host.commands("append_telemetry_log")).toEqual([]);
    expect(text("record")).toBe("Record to file");
  });

  it("a read error resets the collector and saves the file, keeping the error on the notice line", async () => {
    await recording();
    host.failures.set("send_command", "Not connected");
    handleSerialEvent(shell, { connection: shell.link.generation, kind: "error", line: "Device disconnected" });
    handleSerialEvent(shell, { connection: shell.link.generation, kind: "closed", line: "" });
    await run(200);
    expect(asked()).toEqual(["PAUSE", "stop_telemetry_log"]);
    expect(notice()).toEqual({
      text: "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      error: true,
    });
    expect(text("recording-status")).toMatch(/^Saved 0 payloads: /);
    expect([text("record"), button("record").disabled]).toEqual(["Record to file", true]);
    expect(shell.store.consoleLines.size).toBeGreaterThan(0); // the live data stays; only the collector resets
  });
});

// The file being recorded to was once offered for Delete: it went to the trash while writing
// went on into it there, and the status line named a path that was gone.
describe("the recording in the recordings list", () => {
  const NAME = PATH.slice(PATH.lastIndexOf("/") + 1);
  const entry = (name: string) => ({
    name,
    size_bytes: 100,
    started_ms: 1000,
    duration_ms: 500,
    device_uuid: UUID,
    samples: 1,
    firmware: "2.3.1",
    vehicle_name: null,
    continues: null,
    label: null,
    label_unreadable: false,
  });
  const row = () => document.querySelector<HTMLElement>(`#recording-rows tr[data-name="${NAME}"]`)!;
  const deleteButton = () => [...row().querySelectorAll("button")].find((b) => b.textContent === "Delete")!;

  it("cannot be deleted while it is written, and once deleted after the stop no text names it", async () => {
    answerListing(host, () => [entry(NAME)]);
    await recording();
    shell.navigate("recordings");
    await run(10);
    shell.renderApp();
    expect([deleteButton().disabled, row().querySelector(".recording-note")?.textContent]).toEqual([
      true,
      "Being recorded: stop recording to delete it",
    ]);

    button("record").click();
    await run(20);
    shell.renderApp();
    expect([deleteButton().disabled, row().querySelector(".recording-note")]).toEqual([false, null]);
    expect(text("recording-status")).toContain(PATH);
    deleteButton().click();
    shell.renderApp();
    [...row().querySelectorAll("button")].find((b) => b.textContent === "Move to trash")!.click();
    answerListing(host, () => []);
    await run(10);
    shell.renderApp();
    expect(host.commands("trash_recording")).toEqual([{ name: NAME }]);
    expect(text("recording-status")).not.toContain(NAME);
    expect(text("recording-status")).toMatch(/^Target 10 Hz · /);
  });
});
