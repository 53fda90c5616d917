// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  droppedLinesText,
  handleSerialEvent,
  pauseScan,
  refreshPorts,
  startScan,
  toggleConnection,
} from "../../shell/connection-bar";
import { button, deviceLine, fakeRecording, fakeSetup, type Harness, makeShell, statusLine, text } from "./harness";

// The texts as the user reads them, written out rather than taken from the code under test.
const CONNECTED_NOTICE = "Interface connected. Start a 60-second scan to discover OBD signals.";
const DISCONNECTED_NOTICE = "Interface disconnected. Firmware polling has been paused.";

// Deadline for conditions that settle after promises: generous, since a loaded machine can
// take far longer than the one-second default.
const SETTLE = { timeout: 10000 };

let h: Harness;
const notice = () => ({ text: text("notice"), error: document.getElementById("notice")!.classList.contains("error") });
const event = (kind: string, line = "", connection = h.shell.link.generation) =>
  handleSerialEvent(h.shell, { connection, kind, line });

async function connected(): Promise<void> {
  h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
  await refreshPorts(h.shell);
  await toggleConnection(h.shell);
  // The frame the connect's clearing of the live data asked for.
  vi.advanceTimersByTime(100);
}

beforeEach(() => {
  vi.useFakeTimers();
  h = makeShell();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("connect and disconnect", () => {
  it("clears the live data, takes a new generation and reports the open link", async () => {
    h.shell.takeLinkLine("old line");
    await connected();
    expect(h.host.commands("connect_serial")).toEqual([{ path: "/dev/ttyUSB0", connection: 1 }]);
    expect(h.shell.store.consoleLines.size).toBe(0);
    expect(h.shell.link).toMatchObject({ up: true, connecting: false, generation: 1 });
    expect(notice()).toEqual({ text: CONNECTED_NOTICE, error: false });
    expect(text("connect")).toBe("Disconnect");

    await toggleConnection(h.shell);
    expect(h.host.commands("disconnect_serial")).toHaveLength(1);
    expect(h.shell.link).toMatchObject({ up: false, generation: 2 });
    expect(notice()).toEqual({ text: DISCONNECTED_NOTICE, error: false });
    expect(text("connect")).toBe("Connect interface ↗");
  });

  it("refuses to connect without a port, leaving data and generation alone", async () => {
    h.shell.takeLinkLine("kept");
    await toggleConnection(h.shell);
    expect(notice()).toEqual({ text: "Error: Select a serial interface first.", error: true });
    expect(h.shell.link.generation).toBe(0);
    expect(h.shell.store.consoleLines.size).toBe(1);
    expect(h.host.commands("connect_serial")).toHaveLength(0);
  });

  it.each([
    ["connect_serial", "Cannot open /dev/ttyUSB0: Device or resource busy", 1],
    ["disconnect_serial", "poisoned lock: another task failed inside", 2],
  ])("a failing %s leaves the link closed and shows the backend text", async (command, failure, generation) => {
    if (command === "disconnect_serial") await connected();
    h.host.failures.set(command, failure);
    if (command === "connect_serial") await connected();
    else await toggleConnection(h.shell);
    expect(h.shell.link).toMatchObject({ up: false, connecting: false, generation });
    expect(notice()).toEqual({ text: failure, error: true });
  });

  it("connects to a Wi-Fi adapter at its address, and refuses one that is none in its field", async () => {
    h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
    await refreshPorts(h.shell);
    button("port").click();
    [...document.querySelectorAll<HTMLElement>(".port-option")].at(-1)!.click();
    expect(text("port-value")).toBe("Wi-Fi adapter…");
    const field = document.getElementById("wifi-address") as HTMLInputElement;
    field.value = "192.168.0.10";
    button("connect").focus();
    await toggleConnection(h.shell);
    expect(h.host.commands("connect_serial")).toHaveLength(0);
    expect(document.activeElement).toBe(field);
    expect(text("wifi-address-error")).toBe(
      "Enter the adapter's address as host:port, for example 192.168.0.10:35000.",
    );

    const unanswered = "No adapter answered at 192.168.0.10:35000. Join the adapter's Wi-Fi network, then connect.";
    h.host.failures.set("connect_serial", unanswered);
    field.value = "192.168.0.10:35000";
    await toggleConnection(h.shell);
    expect(notice()).toEqual({ text: unanswered, error: true });
    h.host.failures.delete("connect_serial");
    await toggleConnection(h.shell);
    expect(h.host.commands("connect_serial").map((args) => (args as { path: string }).path)).toEqual([
      "tcp://192.168.0.10:35000",
      "tcp://192.168.0.10:35000",
    ]);
    expect(h.shell.link.up).toBe(true);
    vi.advanceTimersByTime(100);
    expect(field.disabled).toBe(true);
    // Enter in the field while connected does not disconnect.
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    expect(h.shell.link.up).toBe(true);
    expect(h.host.commands("disconnect_serial")).toHaveLength(0);
  });

  it("connects with Enter in the Wi-Fi address", async () => {
    button("port").click();
    [...document.querySelectorAll<HTMLElement>(".port-option")].at(-1)!.click();
    const field = document.getElementById("wifi-address") as HTMLInputElement;
    field.value = "10.0.0.7:23";
    field.focus();
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    await vi.waitFor(() => expect(h.shell.link.up).toBe(true), SETTLE);
    expect(h.host.commands("connect_serial")).toEqual([{ path: "tcp://10.0.0.7:23", connection: 1 }]);
  });

  it.each([
    ["on", []],
    ["off", ["Bluetooth is off"]],
    ["unavailable", ["Bluetooth is not available on this computer"]],
    ["a reply of another kind", []],
  ])("lists paired Bluetooth adapters beside the ports, and says once when Bluetooth is %s", async (state, notes) => {
    h.host.replies.set("list_ports", [
      { path: "/dev/ttyUSB0", label: "Lomex" },
      { path: "bluetooth://00:1D:A5:68:98:8A", label: "OBDII · Bluetooth · 00:1D:A5:68:98:8A" },
    ]);
    h.host.replies.set("bluetooth_state", state);
    await refreshPorts(h.shell);
    await refreshPorts(h.shell);
    const list = document.getElementById("port-options")!;
    expect([...list.querySelectorAll(".port-option")].map((o) => o.textContent)).toEqual([
      "Lomex",
      "OBDII · Bluetooth · 00:1D:A5:68:98:8A",
      "Wi-Fi adapter…",
    ]);
    expect([...list.querySelectorAll(".port-note")].map((n) => n.textContent)).toEqual(notes);
    expect(notice().error).toBe(false);
  });

  it("connects to a paired Bluetooth adapter at its address and shows why it did not answer", async () => {
    h.host.replies.set("list_ports", [
      { path: "bluetooth://00:1D:A5:68:98:8A", label: "OBDII · Bluetooth · 00:1D:A5:68:98:8A" },
    ]);
    await refreshPorts(h.shell);
    button("port").click();
    (document.querySelector('.port-option[data-path="bluetooth://00:1D:A5:68:98:8A"]') as HTMLElement).click();
    h.host.failures.set("connect_serial", "The adapter did not answer. Is the ignition on?");
    await toggleConnection(h.shell);
    expect(h.host.commands("connect_serial")).toEqual([{ path: "bluetooth://00:1D:A5:68:98:8A", connection: 1 }]);
    expect(notice()).toEqual({ text: "The adapter did not answer. Is the ignition on?", error: true });
  });

  it("keeps the focus off the page: on Start once connected, on Connect after a disconnect", async () => {
    button("connect").focus();
    await connected();
    expect([button("start").disabled, document.activeElement?.id]).toEqual([false, "start"]);
    (document.activeElement as HTMLElement).blur();
    await toggleConnection(h.shell);
    expect(document.activeElement?.id).toBe("connect");
  });

  it("shows Connecting… and starts only one connect on a double click", async () => {
    h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
    await refreshPorts(h.shell);
    h.host.hold.add("connect_serial");
    const first = toggleConnection(h.shell);
    const second = toggleConnection(h.shell);
    expect(text("connect")).toBe("Connecting…");
    expect([button("connect").disabled, button("port").disabled, button("refresh").disabled]).toEqual([
      true,
      true,
      true,
    ]);
    await vi.waitFor(() => expect(h.host.held.has("connect_serial")).toBe(true), SETTLE);
    h.host.held.get("connect_serial")!();
    await Promise.all([first, second]);
    expect(h.host.commands("connect_serial")).toHaveLength(1);
  });

  it("takes lines that arrive before connect_serial returns, but not a link that already ended", async () => {
    h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
    await refreshPorts(h.shell);
    h.host.hold.add("connect_serial");
    const linkLost = vi.fn();
    h.shell.register(fakeRecording({ linkLost }));
    const pending = toggleConnection(h.shell);
    await vi.waitFor(() => expect(h.host.held.has("connect_serial")).toBe(true), SETTLE);
    event("line", deviceLine({ type: "hello", device: "Early", firmware: "1" }));
    expect(h.shell.store.deviceLabel).toBe("Early · firmware 1");
    expect(linkLost).not.toHaveBeenCalled(); // a live link, not yet marked connected
    event("error", "Device disconnected");
    expect(linkLost).toHaveBeenCalledTimes(1);
    event("closed");
    h.host.held.get("connect_serial")!();
    await pending;
    expect(h.shell.link.up).toBe(false);
    expect(notice()).toEqual({ text: "Device disconnected", error: true });
  });
});

describe("serial events", () => {
  beforeEach(connected);

  it("ignores events of another generation completely, without a render", () => {
    const render = vi.spyOn(h.shell.frames, "renderApp");
    for (const kind of ["line", "error", "closed"]) event(kind, statusLine(), h.shell.link.generation + 1);
    event("closed", "", 0);
    vi.advanceTimersByTime(150);
    expect(render).not.toHaveBeenCalled();
    expect(h.shell.link.up).toBe(true);
    expect(h.shell.store.consoleLines.size).toBe(0);
  });

  it.each([null, "text", { connection: "1", kind: "line", line: "" }, { connection: 1, kind: "opened", line: "" }])(
    "ignores the malformed payload %j",
    (payload) => {
      handleSerialEvent(h.shell, payload);
      expect(h.shell.link.up).toBe(true);
    },
  );

  it("keeps the error text when the closing event follows an unplug", () => {
    const setup = { interrupted: vi.fn() };
    h.shell.register(fakeSetup(setup));
    event("error", "Device disconnected");
    event("closed");
    expect(setup.interrupted.mock.calls).toEqual([["Device disconnected"], ["Interface closed during discovery"]]);
    expect(h.shell.link.up).toBe(false);
    expect(notice()).toEqual({
      text: "Device disconnected. Plug it back in and press Connect, or turn on Reconnect automatically.",
      error: true,
    });
    vi.advanceTimersByTime(100);
    expect(text("connect")).toBe("Connect interface ↗");
  });

  it("renders a burst of events once: at once after a quiet spell, within 30 ms of a frame otherwise", () => {
    // The shell's clock and its timers move together.
    const advance = (ms: number): void => {
      h.clock.now += ms;
      vi.advanceTimersByTime(ms);
    };
    advance(300);
    const render = vi.spyOn(h.shell.frames, "renderApp");
    for (let i = 0; i < 50; i += 1) event("line", statusLine());
    expect(render).not.toHaveBeenCalled();
    advance(0);
    expect(render).toHaveBeenCalledTimes(1);
    // The next delivery, a frame later, is drawn at once too.
    advance(100);
    for (let i = 0; i < 50; i += 1) event("line", statusLine());
    advance(0);
    expect(render).toHaveBeenCalledTimes(2);
    // One soon after a frame waits for the throttle, but no more than 30 ms.
    advance(10);
    event("line", statusLine());
    advance(29);
    expect(render).toHaveBeenCalledTimes(2);
    advance(1);
    expect(render).toHaveBeenCalledTimes(3);
  });

  it("a disconnect's old-generation closed event is ignored", async () => {
    await toggleConnection(h.shell);
    const render = vi.spyOn(h.shell.frames, "renderApp");
    event("closed", "", 1);
    vi.advanceTimersByTime(150);
    expect(render).not.toHaveBeenCalled();
    expect(notice().text).toBe(DISCONNECTED_NOTICE);
  });
});

describe("Start and Pause", () => {
  beforeEach(connected);

  it.each([
    [startScan, "START", "Starting scan…"],
    [pauseScan, "PAUSE", "Pausing acquisition…"],
  ])("%o sends %s after its notice", async (action, command, shown) => {
    await action(h.shell);
    expect(h.host.commands("send_command")).toEqual([{ command }]);
    expect(notice()).toEqual({ text: shown, error: false });
  });

  it("shows a failed send verbatim", async () => {
    h.host.failures.set("send_command", "Not connected");
    await startScan(h.shell);
    expect(notice()).toEqual({ text: "Not connected", error: true });
  });

  it("Pause ends a recording before pausing", async () => {
    const order: string[] = [];
    h.shell.register(fakeRecording({ stopRecording: async () => void order.push("stop") }));
    h.host.replies.set("send_command", (args: Record<string, unknown>) => void order.push(String(args.command)));
    await pauseScan(h.shell);
    expect(order).toEqual(["stop", "PAUSE"]);
  });
});

describe("an interface that says nothing", () => {
  const SILENT = "Nothing is arriving from /dev/ttyUSB0. Is this the interface, and is it powered?";
  const NO_ACK =
    "The interface did not acknowledge START within 7 seconds. Check that it is powered and its firmware is running, then try again.";
  const started = deviceLine({ type: "session", state: "started" });

  it.each([
    ["no line at all", [] as string[], SILENT],
    ["a status within 5 s", [statusLine()], CONNECTED_NOTICE],
  ])("after the connect, with %s, the notice says so", async (_, lines, shown) => {
    await connected();
    vi.advanceTimersByTime(4000);
    for (const line of lines) event("line", line);
    expect(notice().text).toBe(CONNECTED_NOTICE);
    vi.advanceTimersByTime(1000);
    expect(notice()).toEqual({ text: shown, error: shown === SILENT });
  });

  it("says nothing of a link that closed meanwhile", async () => {
    await connected();
    await toggleConnection(h.shell);
    vi.advanceTimersByTime(10_000);
    expect(notice()).toEqual({ text: DISCONNECTED_NOTICE, error: false });
  });

  it.each([
    ["never acknowledged", [] as string[], NO_ACK],
    ["acknowledged", [started], "Scan started. Discovering supported PIDs across the vehicle’s responding ECUs."],
  ])("ends the wait for a START %s with a text", async (_, lines, shown) => {
    await connected();
    event("line", statusLine());
    await startScan(h.shell);
    expect(notice().text).toBe("Starting scan…");
    for (const line of lines) event("line", line);
    vi.advanceTimersByTime(7000);
    expect(notice()).toEqual({ text: shown, error: shown === NO_ACK });
  });
});

describe("lines the backend dropped", () => {
  it.each([
    [{ count: 1 }, "1 received line was dropped because the window fell behind."],
    [{ count: 12345 }, "12,345 received lines were dropped because the window fell behind."],
    [{ count: 0 }, null],
    [{ count: 2.5 }, null],
    [{ count: "3" }, null],
    [null, null],
  ])("%j reads %j", (payload, expected) => {
    expect(droppedLinesText(payload)).toBe(expected);
  });
});
