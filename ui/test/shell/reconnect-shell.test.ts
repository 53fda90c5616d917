// @vitest-environment happy-dom
// Automatic reconnection in the real frame: the switch and its stored value, a loss that is
// answered, and every way the driver takes the link back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { handleSerialEvent, refreshPorts, startScan, toggleConnection } from "../../shell/connection-bar";
import { profile } from "../vehicle/fixtures";
import { deviceLine, type Harness, makeShell, text } from "./harness";
// The store key as it stands in the local store, written out.
const RECONNECT_KEY = "zelk-obd-reconnect";
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

const ADAPTER = { path: "/dev/ttyACM0", label: "Lomex · /dev/ttyACM0", serial: "A1" };
const BACK = { path: "/dev/ttyACM1", label: "Lomex · /dev/ttyACM1", serial: "A1" };
const OTHER = { path: "/dev/ttyUSB3", label: "USB serial · /dev/ttyUSB3" };
const HELLO = deviceLine({ type: "hello", device: "Lomex", firmware: "2.3.1", device_uuid: "lmq-175d254cf6cb" });
const WAITING = "Device disconnected · Reconnecting automatically when the interface is back (next try in 1 s)…";

let h: Harness;
const notice = () => ({ text: text("notice"), error: document.getElementById("notice")!.classList.contains("error") });
const event = (kind: string, line = "") =>
  handleSerialEvent(h.shell, { connection: h.shell.link.generation, kind, line });
const toggle = () => document.getElementById("auto-reconnect") as HTMLButtonElement;
const pressed = () => toggle().getAttribute("aria-pressed");

function start(stored: string | null, profiles: string | null = null): void {
  localStorage.clear();
  if (stored !== null) localStorage.setItem(RECONNECT_KEY, stored);
  if (profiles !== null) localStorage.setItem(PROFILES_KEY, profiles);
  h = makeShell();
}

async function connectedAndScanning(): Promise<void> {
  h.host.replies.set("list_ports", [ADAPTER, OTHER]);
  await refreshPorts(h.shell);
  h.shell.picker.setPorts([...h.shell.picker.ports], ADAPTER.path);
  await toggleConnection(h.shell);
  await startScan(h.shell);
}

// The unplug as the backend reports it: the read error, then the end of the link.
function unplug(): void {
  event("error", "Device disconnected");
  event("closed");
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the switch", () => {
  it.each([
    [null, false],
    ["on", true],
    ["off", false],
    ["true", false],
    ["ON", false],
  ])("stored %s reads as %s", (stored, on) => {
    start(stored);
    expect(pressed()).toBe(String(on));
    expect(toggle().getAttribute("aria-label")).toBe("Reconnect automatically");
  });

  it("stores each change under its own key", () => {
    start(null);
    toggle().click();
    expect([localStorage.getItem(RECONNECT_KEY), pressed()]).toEqual(["on", "true"]);
    toggle().click();
    expect([localStorage.getItem(RECONNECT_KEY), pressed()]).toEqual(["off", "false"]);
  });

  it.each([
    ["on", "off", "false"],
    ["off", "on", "true"],
  ])("stored %s, a press stores %s and says nothing", (stored, after, shown) => {
    start(stored);
    const before = notice().text;
    toggle().click();
    expect([localStorage.getItem(RECONNECT_KEY), pressed(), notice().text]).toEqual([after, shown, before]);
  });

  it("an unusable stored value is kept, the change holds for this run, and the driver is told", () => {
    start("sometimes");
    toggle().click();
    expect([localStorage.getItem(RECONNECT_KEY), pressed()]).toEqual(["sometimes", "true"]);
    expect(notice()).toEqual({
      text: "The stored reconnect setting could not be read, so it was left as it was. This choice holds until ZelkOBD closes.",
      error: true,
    });
  });
});

describe("with the switch off", () => {
  it("an unplug says what happened and what to do, and nothing is tried", async () => {
    start(null);
    await connectedAndScanning();
    unplug();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(notice()).toEqual({
      text: "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      error: true,
    });
    expect(h.host.commands("list_ports")).toHaveLength(1);
    expect(h.host.commands("connect_serial")).toHaveLength(1);
  });

  it("turned on after the unplug, as the notice suggests, it waits for the adapter and scans again", async () => {
    start(null);
    await connectedAndScanning();
    unplug();
    toggle().click();
    expect(notice()).toEqual({ text: WAITING, error: true });
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.host.commands("connect_serial")).toEqual([
      { path: ADAPTER.path, connection: 1 },
      { path: BACK.path, connection: 2 },
    ]);
    event("line", HELLO);
    await vi.advanceTimersByTimeAsync(0);
    expect(notice()).toEqual({ text: "Interface reconnected. Scanning again.", error: false });
  });

  it.each([
    ["Connect pressed", () => toggleConnection(h.shell), 2],
    [
      "the switch turned on and off",
      async () => {
        toggle().click();
        toggle().click();
      },
      1,
    ],
  ])("a loss it missed is not waited for once %s before it is turned on", async (_name, act, connects) => {
    start(null);
    await connectedAndScanning();
    unplug();
    await act();
    toggle().click();
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.host.commands("connect_serial").some((args) => args.path === BACK.path)).toBe(false);
    expect(h.host.commands("connect_serial")).toHaveLength(connects);
  });
});

describe("with the switch on", () => {
  beforeEach(async () => {
    start("on");
    await connectedAndScanning();
  });

  it("reconnects to the adapter under its new path and scans again", async () => {
    unplug();
    expect(notice()).toEqual({ text: WAITING, error: true });
    expect(h.shell.link.up).toBe(false);
    h.host.replies.set("list_ports", [OTHER, BACK]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.host.commands("connect_serial")).toEqual([
      { path: ADAPTER.path, connection: 1 },
      { path: BACK.path, connection: 2 },
    ]);
    expect(text("port-value")).toBe(BACK.label);
    expect(notice()).toEqual({ text: "Interface reconnected.", error: false });
    event("line", HELLO);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.host.commands("send_command")).toEqual([{ command: "START" }, { command: "START" }]);
    expect(notice()).toEqual({ text: "Interface reconnected. Scanning again.", error: false });
    expect(h.shell.link.up).toBe(true);
  });

  it("the driver's Disconnect is never answered by a reconnect", async () => {
    await toggleConnection(h.shell);
    // The old link's own end arrives under its old generation and is not heard.
    handleSerialEvent(h.shell, { connection: 1, kind: "closed", line: "" });
    h.host.replies.set("list_ports", [ADAPTER]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.host.commands("list_ports")).toHaveLength(1);
    expect(h.host.commands("connect_serial")).toHaveLength(1);
    expect(notice()).toEqual({ text: "Interface disconnected. Firmware polling has been paused.", error: false });
  });

  it.each([
    [
      "the connect button",
      async () => {
        await toggleConnection(h.shell);
      },
      2,
    ],
    [
      "another port chosen",
      async () => {
        document.getElementById("port")!.click();
        (document.querySelector(`.port-option[data-path="${OTHER.path}"]`) as HTMLElement).click();
      },
      1,
    ],
    [
      "the switch turned off",
      async () => {
        toggle().click();
      },
      1,
    ],
  ])("%s during the wait ends it", async (_name, act, connects) => {
    unplug();
    await act();
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.host.commands("connect_serial")).toHaveLength(connects);
    expect(h.host.commands("connect_serial").some((args) => args.path === BACK.path)).toBe(false);
  });

  it("starts a new recording at the hello when one ran at the loss", async () => {
    let recording = true;
    const toggles: boolean[] = [];
    h.shell.register({
      record: {
        available: () => true,
        label: () => (recording ? "Stop recording" : "Record to file"),
        toggle: async () => {
          recording = !recording;
          toggles.push(recording);
        },
        recording: () => recording,
        statusText: () => "",
      },
    });
    unplug();
    // The loss closed the file.
    recording = false;
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(1_000);
    event("line", HELLO);
    await vi.advanceTimersByTimeAsync(0);
    expect([toggles, notice()]).toEqual([
      [true],
      { text: "Interface reconnected. Recording again, in a new file.", error: false },
    ]);
  });

  it("Connect pressed during the wait says nothing of a replay, while it connects nor after", async () => {
    unplug();
    h.host.replies.set("list_ports", [ADAPTER]);
    h.host.hold.add("connect_serial");
    const connecting = toggleConnection(h.shell);
    await vi.advanceTimersByTimeAsync(0);
    const during = notice().text;
    h.host.held.get("connect_serial")!();
    await connecting;
    expect(during).not.toMatch(/replay/i);
    expect(notice().text).toBe("Interface connected. Start a 60-second scan to discover OBD signals.");
  });

  it("Disconnect after the reopen, before the hello, resumes nothing", async () => {
    unplug();
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(1_000);
    await toggleConnection(h.shell);
    handleSerialEvent(h.shell, { connection: 2, kind: "line", line: HELLO });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.host.commands("send_command")).toEqual([{ command: "START" }]);
    expect(h.host.commands("connect_serial")).toHaveLength(2);
  });
});

describe("with a vehicle in use", () => {
  it("arms the vehicle again at the hello after a reconnect, as the notice says", async () => {
    start("on", JSON.stringify([profile()]));
    h.host.replies.set("list_ports", [ADAPTER]);
    await refreshPorts(h.shell);
    h.shell.picker.setPorts([...h.shell.picker.ports], ADAPTER.path);
    await toggleConnection(h.shell);
    event("line", HELLO);
    h.shell.navigate("vehicle");
    document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
    await vi.waitFor(() => expect(h.host.commands("send_command")).toHaveLength(3));
    unplug();
    h.host.replies.set("list_ports", [BACK]);
    await vi.advanceTimersByTimeAsync(1_000);
    event("line", HELLO);
    await vi.advanceTimersByTimeAsync(0);
    const sent = h.host.commands("send_command").map((args) => args.command);
    expect(sent).toEqual(["CLEAR", "MASK 7E8 0 2149056512", "POLL", "CLEAR", "MASK 7E8 0 2149056512", "POLL"]);
    expect(notice()).toEqual({
      text: "Interface reconnected. The adapter polls the active vehicle’s saved PIDs again.",
      error: false,
    });
  });
});
