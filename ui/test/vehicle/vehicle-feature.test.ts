// @vitest-environment happy-dom
// The vehicle feature in the real window: what the connection bar and the dashboard get from it.
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { handleSerialEvent, refreshPorts, toggleConnection } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { button, FakeHost, statusLine, text } from "../shell/harness";
import { FakeClock } from "../support/fake-clock";
import { profile } from "./fixtures";
import { setLinkUp } from "../support/link";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

let shell: Shell | null = null;

function start(stored: string | null = null): { shell: Shell; host: FakeHost; clock: FakeClock } {
  document.body.innerHTML = '<div id="app"></div>';
  const store = new MemoryStore();
  if (stored !== null) store.setItem(PROFILES_KEY, stored);
  const host = new FakeHost();
  host.replies.set("list_ports", []);
  const clock = new FakeClock();
  shell = startApp(document.getElementById("app"), { host, desktop: true, clock, store })!;
  return { shell, host, clock };
}

async function discover(s: Shell): Promise<void> {
  setLinkUp(s.link, true);
  s.renderAll();
  (document.getElementById("vehicle-name") as HTMLInputElement).value = "Jaguar";
  button("learn-start").click();
  await Promise.resolve();
  s.renderApp();
}

const line = (fields: Record<string, unknown>) => JSON.stringify({ v: 1, ...fields });

afterEach(() => shell?.stopRenderTimer());

describe("the vehicle feature in the window", () => {
  it("opens on the dashboard once a vehicle is saved, else on vehicle setup", () => {
    expect(start().shell.currentView()).toBe("vehicle");
    expect(start(JSON.stringify([profile()])).shell.currentView()).toBe("overview");
    expect(start("not json").shell.currentView()).toBe("vehicle");
  });

  it("holds Start while a chosen vehicle is being armed", async () => {
    const { shell: s, host } = start(JSON.stringify([profile()]));
    setLinkUp(s.link, true);
    s.navigate("vehicle");
    host.hold.add("send_command");
    document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
    await vi.waitFor(() => expect(host.held.has("send_command")).toBe(true));
    s.renderApp();
    expect([button("start").disabled, button("learn-start").disabled]).toEqual([true, true]);
    host.hold.delete("send_command");
    host.held.get("send_command")!();
    await vi.waitFor(() => expect(s.currentView()).toBe("overview"));
    s.renderApp();
    expect(button("start").disabled).toBe(false);
    expect(host.commands("send_command").map((args) => args.command)).toEqual([
      "CLEAR",
      "MASK 7E8 0 2149056512",
      "POLL",
    ]);
  });

  it("arms a vehicle chosen while disconnected at the link's hello, and the banner says so until readings come", async () => {
    const { shell: s, host } = start(JSON.stringify([profile()]));
    s.navigate("vehicle");
    document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
    await vi.waitFor(() => expect(s.currentView()).toBe("overview"));
    s.renderApp();
    expect(host.commands("send_command")).toEqual([]);
    expect(text("vehicle-banner")).toContain("Polls its saved PIDs once the interface is connected.");

    setLinkUp(s.link, true);
    const feed = (fields: Record<string, unknown>) =>
      handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: line(fields) });
    feed({ type: "hello", device: "Lomex", firmware: "1.0" });
    await vi.waitFor(() => expect(host.commands("send_command")).toHaveLength(3));
    expect(host.commands("send_command").map((args) => args.command)).toEqual([
      "CLEAR",
      "MASK 7E8 0 2149056512",
      "POLL",
    ]);
    s.renderApp();
    expect(text("vehicle-banner")).toContain("The adapter polls its saved PIDs; waiting for the first readings.");
    expect(text("notice")).toBe("Using Jaguar XF. The adapter polls this vehicle’s saved PIDs.");

    feed({
      type: "value",
      ts_ms: 1,
      ecu: 0x7e8,
      pid: 12,
      key: "rpm",
      name: "Engine speed",
      unit: "rpm",
      value: 800,
      min: 0,
      max: 16383.75,
      received: 0,
    });
    s.renderApp();
    expect(text("vehicle-banner")).toContain("Showing discovered sensors; live replies remain authoritative.");
    // A second hello on the same link arms nothing more.
    feed({ type: "hello", device: "Lomex", firmware: "1.0" });
    await Promise.resolve();
    expect(host.commands("send_command")).toHaveLength(3);
  });

  it.each([
    ["with an active vehicle", true],
    ["without one", false],
  ])("offers Resume live data in the bar and the banner after a pause %s", async (_, chosen) => {
    const { shell: s, host } = start(JSON.stringify([profile()]));
    setLinkUp(s.link, true);
    if (chosen) {
      s.navigate("vehicle");
      document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
      await vi.waitFor(() => expect(host.commands("send_command")).toHaveLength(3));
    }
    handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: statusLine({ paused: true }) });
    s.renderAll();
    const bar = button("resume");
    const banner = document.querySelector<HTMLButtonElement>("#vehicle-banner button");
    expect([bar.hidden, bar.textContent, banner?.textContent]).toEqual(
      chosen ? [false, "Resume live data", "Resume live data"] : [true, "Resume live data", undefined],
    );
    if (!chosen) return;
    banner!.click();
    await vi.waitFor(() => expect(host.commands("send_command")).toHaveLength(6));
    expect(
      host
        .commands("send_command")
        .slice(3)
        .map((args) => args.command),
    ).toEqual(["CLEAR", "MASK 7E8 0 2149056512", "POLL"]);
    expect(text("notice")).toBe("Live data resumed. The adapter polls Jaguar XF’s saved PIDs again.");
    handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: statusLine({ paused: false }) });
    s.renderAll();
    expect([button("resume").hidden, document.querySelector("#vehicle-banner button")]).toEqual([true, null]);
  });

  it.each([
    ["a vehicle in use", true, "Interface connected. Resume live data to poll the active vehicle’s saved PIDs."],
    ["no vehicle in use", false, "Interface connected. Start a 60-second scan to discover OBD signals."],
  ])("names the way on after connecting again with %s, and says a paused scan is paused", async (_, chosen, said) => {
    const { shell: s, host } = start(JSON.stringify([profile()]));
    host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
    await refreshPorts(s);
    await toggleConnection(s);
    if (chosen) {
      s.navigate("vehicle");
      document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
      await vi.waitFor(() => expect(host.commands("send_command")).toHaveLength(3));
    }
    await toggleConnection(s);
    await toggleConnection(s);
    handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: statusLine({ paused: true, ecu: -1 }) });
    s.navigate("overview");
    s.renderAll();
    expect(text("notice")).toBe(said);
    expect([button("resume").hidden, button("start").hidden]).toEqual([!chosen, false]);
    expect(text("ecu-label")).toBe("SCAN PAUSED");
  });

  it("takes the outcome of Use profile and of a save to the dashboard's notice line", async () => {
    const { shell: s, host } = start(JSON.stringify([profile()]));
    setLinkUp(s.link, true);
    s.navigate("vehicle");
    document.querySelector<HTMLButtonElement>('[data-use-profile="p-1"]')!.click();
    await vi.waitFor(() => expect(s.currentView()).toBe("overview"));
    expect(text("notice")).toBe("Using Jaguar XF. The adapter will poll this vehicle’s saved PIDs.");

    s.navigate("vehicle");
    await discover(s);
    const feed = (fields: Record<string, unknown>) =>
      handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: line(fields) });
    feed({ type: "session", state: "started" });
    feed({ type: "supported", ts_ms: 1, ecu: 0x7e8, page: 0, mask: 0x80180000 });
    feed({
      type: "value",
      ts_ms: 1,
      ecu: 0x7e8,
      pid: 12,
      key: "rpm",
      name: "Engine speed",
      unit: "rpm",
      value: 800,
      min: 0,
      max: 16383.75,
      received: 0,
    });
    feed({ type: "session", state: "expired" });
    s.renderApp();
    expect(host.commands("send_command").map((args) => args.command)).toContain("START");
    button("learn-save").click();
    await vi.waitFor(() => expect(s.currentView()).toBe("overview"));
    expect(text("notice")).toBe("Saved Jaguar on this computer.");
  });

  it("holds Start, Pause and Record while a discovery runs", async () => {
    const { shell: s } = start();
    await discover(s);
    expect(["start", "pause", "record"].map((id) => button(id).disabled)).toEqual([true, true, true]);
  });

  it("ends the discovery when the port closes, and when a read fails", async () => {
    const { shell: s } = start();
    await discover(s);
    handleSerialEvent(s, {
      connection: s.link.generation,
      kind: "line",
      line: line({ type: "session", state: "started" }),
    });
    handleSerialEvent(s, { connection: s.link.generation, kind: "closed", line: "" });
    s.renderApp();
    expect(text("setup-message")).toBe(
      "Interface closed during discovery. You can save received capabilities as a partial profile or retry.",
    );
    expect(text("learn-stage")).toBe("REVIEW");

    await discover(s);
    handleSerialEvent(s, {
      connection: s.link.generation,
      kind: "error",
      line: "Serial read failed: Input/output error",
    });
    s.renderApp();
    expect(text("setup-message")).toBe(
      "Serial read failed: Input/output error. You can save received capabilities as a partial profile or retry.",
    );
  });

  it("hands the active profile's ceilings to the dashboard", async () => {
    const { shell: s } = start(JSON.stringify([profile({ rpmMax: 7000, speedMax: 200 })]));
    s.navigate("vehicle");
    document.querySelector<HTMLButtonElement>("[data-use-profile]")!.click();
    await vi.waitFor(() => expect(s.currentView()).toBe("overview"));
    const labels = [...document.querySelectorAll('.widget-card[data-key="rpm"] svg text')].map((t) => t.textContent);
    expect(labels).toContain("7k");
    expect(labels).not.toContain("8k");
    expect(document.getElementById("vehicle-banner")!.hidden).toBe(false);
  });

  it("ends an unacknowledged discovery while another view is shown", async () => {
    const { shell: s, clock } = start();
    await discover(s);
    s.navigate("overview");
    clock.advance(7500);
    expect(button("start").disabled).toBe(false);
  });
});
