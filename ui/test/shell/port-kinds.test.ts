// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { parseDeviceMessage } from "../../protocol/parse";
import { LINK_KIND_KEY, PortKinds, REMEMBERED_PORTS } from "../../shell/port-kinds";
import { refreshPorts, toggleConnection } from "../../shell/connection-bar";
import { type Harness, makeShell, text } from "./harness";

// What the backend's adapter layer sends for an ELM327, as it writes it.
const ELM_HELLO =
  '{"v":1,"type":"hello","device":"ELM327 v1.5","firmware":"1.5","device_uuid":"lmq-e3ed1edd06b5","poll_interval_ms":100,"priority_hz":10,"link":"elm327","protocol":"ISO 15765-4 CAN 11/500"}';
const ELM_STATUS =
  '{"v":1,"type":"status","ts_ms":1000,"ecu":2024,"requests":40,"replies":38,"timeouts":0,"link_errors":0,"voltage_v":14.1,"paused":false,"recording":false,"poll_interval_ms":100,"priority_hz":10}';

describe("what is plugged into each port", () => {
  it("is remembered per port, automatic unless the driver said otherwise, for a bounded number of ports", () => {
    const store = new MemoryStore();
    const kinds = new PortKinds(store);
    expect(kinds.set("/dev/ttyUSB0", "elm327")).toBeNull();
    expect(kinds.set("/dev/ttyACM0", "interface")).toBeNull();
    const again = new PortKinds(store);
    expect(["/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyUSB9"].map((p) => again.kindFor(p))).toEqual([
      "elm327",
      "interface",
      "automatic",
    ]);
    for (let i = 0; i < REMEMBERED_PORTS + 5; i += 1) again.set(`/dev/ttyS${i}`, "elm327");
    expect(Object.keys(JSON.parse(store.getItem(LINK_KIND_KEY) ?? "{}"))).toHaveLength(REMEMBERED_PORTS);
    expect(again.kindFor("/dev/ttyUSB0")).toBe("automatic");
  });

  it("leaves a stored value it cannot read as it was", () => {
    for (const stored of ["not json", "[1]", '"elm327"']) {
      const store = new MemoryStore();
      store.setItem(LINK_KIND_KEY, stored);
      const kinds = new PortKinds(store);
      expect(kinds.set("/dev/ttyUSB0", "elm327")).toBeNull();
      expect(kinds.kindFor("/dev/ttyUSB0")).toBe("elm327");
      expect(store.getItem(LINK_KIND_KEY)).toBe(stored);
    }
  });
});

describe("an ELM327 link on screen", () => {
  let h: Harness;
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    h = makeShell();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("connects with the kind chosen for the port and names the adapter and its bus", async () => {
    h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "USB serial" }]);
    await refreshPorts(h.shell);
    const select = document.getElementById("link-kind") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Automatic", "OBD-II interface", "ELM327 adapter"]);
    select.value = "elm327";
    select.dispatchEvent(new Event("change"));
    await toggleConnection(h.shell);
    expect(h.host.commands("connect_serial")).toEqual([{ path: "/dev/ttyUSB0", connection: 1, kind: "elm327" }]);

    h.shell.takeLinkLine(ELM_HELLO);
    h.shell.takeLinkLine(ELM_STATUS);
    vi.advanceTimersByTime(100);
    expect(text("connection-pill")).toBe("ELM327 v1.5 · ISO 15765-4 CAN 11/500");
    expect(h.shell.store.lastStatus?.replies).toBe(38);
    expect(text("session-text")).toBe("Live acquisition");
    // Using a profile clears the live data, not what the link is.
    h.shell.store.clearLive();
    vi.advanceTimersByTime(1000);
    expect(text("connection-pill")).toBe("ELM327 v1.5 · ISO 15765-4 CAN 11/500");
  });

  it("accepts a status without the CAN counters, and only that far", () => {
    expect(parseDeviceMessage(ELM_STATUS)?.type).toBe("status");
    expect(parseDeviceMessage(ELM_STATUS.replace('"requests":40,', ""))).toBeNull();
    expect(parseDeviceMessage(ELM_STATUS.replace('"requests":40', '"requests":40,"tx_errors":"0"'))).toBeNull();
  });
});
