// @vitest-environment happy-dom
// A discovery cut by a lost link, in the real window: after connecting again the driver goes
// back to preparation and discovers anew.
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { handleSerialEvent } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { button, deviceLine, FakeHost, text } from "../shell/harness";
import { FakeClock } from "../support/fake-clock";

const PORT = { path: "/dev/ttyACM0", label: "Lomex · /dev/ttyACM0", serial: "A1" };
const HELLO = deviceLine({ type: "hello", device: "Lomex", firmware: "2.3.1", device_uuid: "lmq-175d254cf6cb" });
const STARTED = deviceLine({ type: "session", state: "started" });

let shell: Shell | null = null;
afterEach(() => shell?.stopRenderTimer());

function start(): { s: Shell; host: FakeHost; clock: FakeClock } {
  document.body.innerHTML = '<div id="app"></div>';
  const host = new FakeHost();
  host.replies.set("list_ports", [PORT]);
  const clock = new FakeClock();
  shell = startApp(document.getElementById("app"), { host, desktop: true, clock, store: new MemoryStore() })!;
  return { s: shell, host, clock };
}

const line = (s: Shell, text: string) =>
  handleSerialEvent(s, { connection: s.link.generation, kind: "line", line: text });
const starts = (host: FakeHost) => host.commands("send_command").filter((args) => args.command === "START").length;

// The Connect button pressed, and the interface's hello once the link is up.
async function connect(s: Shell): Promise<void> {
  await vi.waitFor(() => expect(button("connect").disabled).toBe(false));
  button("connect").click();
  await vi.waitFor(() => expect(s.link.up).toBe(true));
  line(s, HELLO);
  s.renderAll();
}

describe("discovery after a lost link", () => {
  it.each([
    ["the driver disconnects", "Interface disconnected during discovery"],
    ["the adapter is unplugged", "Device disconnected"],
  ])("starts again once reconnected when %s", async (_, reason) => {
    const { s, host, clock } = start();
    s.picker.setPorts([PORT], PORT.path);
    await connect(s);
    s.navigate("vehicle");
    (document.getElementById("vehicle-name") as HTMLInputElement).value = "Octavia";
    button("learn-start").click();
    await vi.waitFor(() => expect(starts(host)).toBe(1));
    line(s, STARTED);
    clock.advance(1500);

    if (reason === "Device disconnected") {
      handleSerialEvent(s, { connection: s.link.generation, kind: "error", line: reason });
      handleSerialEvent(s, { connection: s.link.generation, kind: "closed", line: "" });
    } else {
      button("connect").click();
    }
    await vi.waitFor(() => expect(s.link.up).toBe(false));
    s.renderAll();
    expect(text("setup-message")).toContain(`${reason}. You can save received capabilities as a partial profile`);

    await connect(s);
    button("learn-back").click();
    expect(button("learn-start").disabled).toBe(false);
    button("learn-start").click();
    await vi.waitFor(() => expect(starts(host)).toBe(2));
    expect(text("setup-message")).toBe("Waiting for the firmware to acknowledge discovery…");
    line(s, STARTED);
    s.renderAll();
    expect(text("learn-stage")).toBe("DISCOVERING");
  });
});
