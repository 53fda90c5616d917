// @vitest-environment happy-dom
// The vehicle feature in the real window: what the connection bar and the dashboard get from it.
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { handleSerialEvent } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { PROFILES_KEY } from "../../vehicle/profile-store";
import { button, FakeHost, text } from "../shell/harness";
import { FakeClock } from "../support/fake-clock";
import { profile } from "./fixtures";
import { setLinkUp } from "../support/link";

let shell: Shell | null = null;

function start(stored: string | null = null): { shell: Shell; host: FakeHost; clock: FakeClock } {
  document.body.innerHTML = '<div id="app"></div>';
  const store = new MemoryStore();
  if (stored !== null) store.setItem(PROFILES_KEY, stored);
  const host = new FakeHost();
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
