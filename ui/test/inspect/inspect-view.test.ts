// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { button, deviceLine, type Harness, makeShell, statusLine, T0, text } from "../shell/harness";
import { setLinkUp } from "../support/link";

// Deadline for conditions that settle after promises: generous, since a loaded machine can
// take far longer than the one-second default.
const SETTLE = { timeout: 10000 };

let h: Harness;

function start(desktop = true): void {
  h = makeShell(desktop);
  setLinkUp(h.shell.link, true);
}

const obd = (ecu: number, pid: number, data: string) => deviceLine({ type: "obd", ecu, pid, ts_ms: 0, data });
const value = (ecu: number, pid: number, key: string, name: string, unit: string, v: number) =>
  deviceLine({ type: "value", ts_ms: 0, ecu, pid, key, name, unit, value: v, min: 0, max: 20000 });
const rows = () =>
  [...document.querySelectorAll<HTMLTableRowElement>("#signal-rows tr")].map((tr) =>
    [...tr.cells].map((td) => td.textContent),
  );

describe("signals view", () => {
  beforeEach(() => start());

  it("lists payloads with their decoded values and ages, offline after a disconnect", () => {
    for (const line of [
      statusLine(),
      obd(2024, 0x0c, "410C1AF8"),
      // A reading the catalogue knows goes by its name there, whatever the device calls it.
      value(2024, 0x0c, "rpm", "Engine RPM", "rpm", 1726),
      obd(2024, 0x20, ""),
      value(2025, 0x0d, "maker_speed", "<i>Vehicle</i>", "km/h", 12.5),
      obd(2025, 0x0d, "410d0c"),
    ])
      h.shell.store.handleDeviceLine(line);
    h.shell.navigate("signals");
    expect(rows()).toEqual([
      ["7E8 0C", "Engine speed", "1,726 rpm", "41 0C 1A F8", "0s ago"],
      ["7E8 20", "Supported PID bitmap", "—", "—", "0s ago"],
      ["7E9 0D", "<i>Vehicle</i>", "13 km/h", "41 0d 0c", "0s ago"],
    ]);
    const filter = document.getElementById("filter") as HTMLInputElement;
    filter.value = "engine speed";
    filter.dispatchEvent(new Event("input"));
    expect(rows().map((r) => r[0])).toEqual(["7E8 0C"]);
    filter.value = "";
    filter.dispatchEvent(new Event("input"));
    setLinkUp(h.shell.link, false);
    h.clock.now = T0 + 3400;
    h.shell.renderAll();
    expect(rows().map((r) => r[4])).toEqual(["3s ago · offline", "3s ago · offline", "3s ago · offline"]);
  });

  it("puts bit fields and list entries into words", () => {
    for (const line of [
      statusLine(),
      obd(2024, 0x03, "41030200"),
      value(2024, 0x03, "fuel_system", "Fuel system status", "", 2),
      obd(2024, 0x13, "411303"),
      value(2024, 0x13, "o2_sensors", "Oxygen sensors present", "", 3),
      obd(2024, 0x51, "415101"),
      value(2024, 0x51, "fuel_type", "Fuel type", "", 1),
    ])
      h.shell.store.handleDeviceLine(line);
    h.shell.navigate("signals");
    expect(rows().map((r) => r.slice(1, 3))).toEqual([
      ["Fuel system status", "Closed loop "],
      ["Oxygen sensors present", "Bank 1 sensors 1, 2 "],
      ["Fuel type", "Petrol "],
    ]);
  });

  it("filters on every keystroke", () => {
    h.shell.store.handleDeviceLine(obd(2024, 0x0c, "410C1AF8"));
    h.shell.navigate("signals");
    const filter = document.getElementById("filter") as HTMLInputElement;
    filter.value = "1a f8";
    filter.dispatchEvent(new Event("input"));
    expect(rows()).toEqual([["No matching signals."]]);
    filter.value = "";
    filter.dispatchEvent(new Event("input"));
    expect(rows()).toHaveLength(1);
  });

  it("invites a scan while nothing has arrived", () => {
    h.shell.navigate("signals");
    expect(rows()).toEqual([["No OBD payloads yet. Connect the interface and start a scan."]]);
  });
});

describe("serial console", () => {
  beforeEach(() => start());

  it("shows the lines, freezes and clears", () => {
    h.shell.store.handleDeviceLine("not json <b>");
    h.shell.store.handleDeviceLine(statusLine());
    h.shell.navigate("terminal");
    expect(text("console")).toBe(`INVALID  not json <b>\n${statusLine()}`);
    button("freeze").click();
    expect(text("freeze")).toBe("Resume view");
    h.shell.store.handleDeviceLine("later");
    h.shell.renderApp();
    expect(text("console")).not.toContain("later");
    button("clear").click();
    expect([text("console"), h.shell.store.consoleLines.size]).toEqual(["", 0]);
    button("freeze").click();
    h.shell.store.handleDeviceLine(statusLine({ uptime_ms: 7 }));
    h.shell.renderApp();
    expect(text("console")).toBe(statusLine({ uptime_ms: 7 }));
  });

  const typeFilter = (query: string) => {
    const field = document.getElementById("console-filter") as HTMLInputElement;
    field.value = query;
    field.dispatchEvent(new Event("input"));
  };

  it("filters by words or a regular expression, with times, and counts the invalid lines", () => {
    h.shell.store.handleDeviceLine(statusLine());
    h.clock.now = T0 + 1234;
    h.shell.store.handleDeviceLine("garbage one");
    h.shell.store.handleDeviceLine(obd(2024, 0x0c, "410C1AF8"));
    h.shell.navigate("terminal");
    expect(text("console-invalid")).toBe("1 invalid line dropped, shown marked INVALID");
    typeFilter("GARBAGE");
    expect(text("console")).toBe("INVALID  garbage one");
    // Every word must be in a line: "garbage" alone is in one, "410C1AF8" alone in another.
    typeFilter("garbage  410c1af8");
    expect(text("console")).toBe("");
    typeFilter("one garbage");
    expect(text("console")).toBe("INVALID  garbage one");
    typeFilter('"pid":1[0-9]');
    expect(text("console")).toBe("");
    button("console-regex").click();
    expect(text("console")).toBe(obd(2024, 0x0c, "410C1AF8"));
    expect(button("console-regex").getAttribute("aria-pressed")).toBe("true");
    typeFilter("(unclosed");
    expect([text("console").split("\n").length, text("console-filter-status")]).toEqual([
      3,
      "Not a valid regular expression",
    ]);
    typeFilter("garbage");
    button("console-times").click();
    const at = new Date(T0 + 1234);
    const two = (n: number) => String(n).padStart(2, "0");
    expect(text("console")).toBe(
      `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}.${String(at.getMilliseconds()).padStart(3, "0")}  INVALID  garbage one`,
    );
  });

  it("sends a command through the backend's check and shows a refusal in its words", async () => {
    h.shell.navigate("terminal");
    const input = document.getElementById("command-input") as HTMLInputElement;
    const submit = () =>
      document.getElementById("command-form")!.dispatchEvent(new Event("submit", { cancelable: true }));
    input.value = " PING ";
    submit();
    await vi.waitFor(() => expect(text("command-status")).toBe("Sent PING"), SETTLE);
    expect([h.host.commands("send_command"), input.value]).toEqual([[{ command: "PING" }], ""]);
    h.host.failures.set("send_command", "Not an interface command: FLY");
    input.value = "FLY";
    submit();
    await vi.waitFor(() => expect(text("command-status")).toBe("FLY: Not an interface command: FLY"), SETTLE);
    expect([input.value, document.getElementById("command-status")!.classList.contains("error")]).toEqual([
      "FLY",
      true,
    ]);
  });

  it("saves the lines shown to the file chosen", async () => {
    h.shell.store.handleDeviceLine("garbage");
    h.shell.store.handleDeviceLine(statusLine());
    h.shell.navigate("terminal");
    h.host.replies.set("choose_export_file", {
      token: "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
      path: "/home/u/console.txt",
    });
    button("console-save").click();
    await vi.waitFor(() => expect(h.host.commands("save_file")).toHaveLength(1), SETTLE);
    expect(h.host.commands("save_file")[0]).toEqual({
      token: "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
      text: `INVALID  garbage\n${statusLine()}\n`,
      encoding: "utf8",
    });
    expect(h.host.commands("choose_export_file")[0]?.kind).toBe("console");
    await vi.waitFor(() => expect(text("notice")).toBe("Saved 2 console lines to /home/u/console.txt"), SETTLE);
  });
});

describe("file logging", () => {
  const path = "/home/u/Documents/ZelkOBD Logs/zelk-obd-1700000000000000000.log";
  // The button is enabled again once the command has settled.
  const settle = () => vi.waitFor(() => expect(button("file-log").disabled).toBe(false), SETTLE);

  it("starts and stops, reporting the path", async () => {
    start();
    h.host.replies.set("start_serial_log", path);
    button("file-log").click();
    await settle();
    expect([text("file-log"), text("file-log-status")]).toEqual([
      "Stop file logging",
      `Logging incoming serial lines to: ${path}`,
    ]);
    button("file-log").click();
    await settle();
    expect([text("file-log"), text("file-log-status"), button("file-log").disabled]).toEqual([
      "Start file logging",
      `Logging stopped. File saved: ${path}`,
      false,
    ]);
  });

  it("shows a failed start verbatim and stays off", async () => {
    start();
    h.host.failures.set("start_serial_log", "unknown path");
    button("file-log").click();
    await settle();
    expect([text("notice"), text("file-log"), text("file-log-status")]).toEqual([
      "unknown path",
      "Start file logging",
      "File logging off. Logs save to Documents / ZelkOBD Logs.",
    ]);
    expect(document.getElementById("notice")!.className).toMatch(/error/);
  });

  it("turns off when the backend reports a write failure", async () => {
    start();
    await h.features.inspect.connectHost();
    h.host.replies.set("start_serial_log", path);
    button("file-log").click();
    await settle();
    h.host.emit("serial-log-error", "File logging stopped: No space left on device");
    expect([text("file-log"), text("file-log-status"), text("notice")]).toEqual([
      "Start file logging",
      "File logging stopped: No space left on device",
      "File logging stopped: No space left on device",
    ]);
  });

  it("stays disabled in the preview", () => {
    start(false);
    h.features.inspect.enterPreview();
    expect(button("file-log").disabled).toBe(true);
  });
});
