// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ADAPTER_AS_INTERFACE, LIVE_DATA_ONLY } from "../../diagnostics/index";
import { LINK_KIND_KEY } from "../../shell/port-kinds";
import { ADAPTER_OFFER_NOTICE, handleAdapterSeen } from "../../shell/adapter-offer";
import { refreshPorts, toggleConnection } from "../../shell/connection-bar";
import { FIRST_LINE_LIMIT_MS } from "../../shell/link-silence";
import { type Harness, button, makeShell, text } from "./harness";

describe("an ELM327 opened as the interface", () => {
  let h: Harness;
  beforeEach(async () => {
    vi.useFakeTimers();
    localStorage.clear();
    h = makeShell();
    h.host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "USB serial" }]);
    await refreshPorts(h.shell);
    const select = document.getElementById("link-kind") as HTMLSelectElement;
    select.value = "interface";
    select.dispatchEvent(new Event("change"));
    await toggleConnection(h.shell);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("is offered as what it is, and one press opens the same port again as an ELM327 adapter", async () => {
    expect(button("notice-action").hidden).toBe(true);
    h.shell.navigate("diagnostics");
    vi.advanceTimersByTime(100);
    expect(text("diag-status")).toBe(LIVE_DATA_ONLY);

    handleAdapterSeen(h.shell, { connection: 1, kind: "elm327" });
    vi.advanceTimersByTime(FIRST_LINE_LIMIT_MS);
    expect(text("notice")).toBe(ADAPTER_OFFER_NOTICE);
    expect(button("notice-action").hidden).toBe(false);
    expect(text("notice-action")).toBe("Use as ELM327 adapter");
    expect(text("diag-status")).toBe(ADAPTER_AS_INTERFACE);
    expect(text("connection-pill")).not.toBe("Interface connected");

    button("notice-action").click();
    await vi.waitFor(() => expect(h.host.commands("connect_serial")).toHaveLength(2));
    expect(h.host.commands("disconnect_serial")).toHaveLength(1);
    expect(h.host.commands("connect_serial")[1]).toEqual({ path: "/dev/ttyUSB0", connection: 3, kind: "elm327" });
    expect((document.getElementById("link-kind") as HTMLSelectElement).value).toBe("elm327");
    expect(JSON.parse(localStorage.getItem(LINK_KIND_KEY) ?? "{}")).toEqual({ "/dev/ttyUSB0": "elm327" });
    await vi.waitFor(() => expect(button("notice-action").hidden).toBe(true));
    vi.advanceTimersByTime(100);
    expect(text("diag-status")).toBe(LIVE_DATA_ONLY);
  });

  it("is not offered for a link that has gone or for a payload it cannot read", async () => {
    for (const payload of [{ connection: 7, kind: "elm327" }, { connection: 1, kind: "other" }, null, "elm327"]) {
      handleAdapterSeen(h.shell, payload);
      expect(button("notice-action").hidden).toBe(true);
    }
    handleAdapterSeen(h.shell, { connection: 1, kind: "elm327" });
    expect(button("notice-action").hidden).toBe(false);
    // Another notice takes the offer's place, and its button goes with it.
    await toggleConnection(h.shell);
    expect(button("notice-action").hidden).toBe(true);
    handleAdapterSeen(h.shell, { connection: 1, kind: "elm327" });
    expect(button("notice-action").hidden).toBe(true);
  });
});
