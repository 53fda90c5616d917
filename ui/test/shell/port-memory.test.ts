// @vitest-environment happy-dom
// The port chosen at start: the one used last (found again by its serial number or its path),
// else the simulated vehicle when it is listed, else a USB adapter; a stored value that cannot be
// read is never written over.
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { LAST_PORT_KEY } from "../../shell/port-memory";
import type { Shell } from "../../shell/shell";
import { button, FakeHost, text } from "./harness";
import { FakeClock } from "../support/fake-clock";

const SIM = { path: "/dev/pts/4", label: "Simulated vehicle · /dev/pts/4", serial: "ZSIM1" };
const SIM_AGAIN = { path: "/dev/pts/7", label: "Simulated vehicle · /dev/pts/7", serial: "ZSIM1" };
const USB = { path: "/dev/ttyUSB0", label: "USB serial · /dev/ttyUSB0" };
const ACM = { path: "/dev/ttyACM0", label: "Lomex · /dev/ttyACM0", serial: "A1" };
const ACM_AGAIN = { path: "/dev/ttyACM1", label: "Lomex · /dev/ttyACM1", serial: "A1" };

let shell: Shell | null = null;
afterEach(() => shell?.stopRenderTimer());

async function start(store: MemoryStore, ports: unknown[]): Promise<FakeHost> {
  shell?.stopRenderTimer();
  document.body.innerHTML = '<div id="app"></div>';
  const host = new FakeHost();
  host.replies.set("list_ports", ports);
  shell = startApp(document.getElementById("app"), { host, desktop: true, clock: new FakeClock(), store })!;
  await vi.waitFor(() => expect(host.commands("list_ports")).toHaveLength(1));
  await vi.waitFor(() => expect(text("port-value")).not.toBe("No serial ports found"));
  return host;
}

describe("the port chosen at start", () => {
  it.each([
    ["the simulated vehicle, with nothing remembered", null, [USB, SIM], SIM.label],
    ["a USB adapter, with nothing remembered and no simulated vehicle", null, [USB], USB.label],
    ["the port used last, by its serial number under a new path", ACM, [USB, SIM, ACM_AGAIN], ACM_AGAIN.label],
    ["the port used last, by its path", USB, [SIM, USB], USB.label],
    ["the simulated vehicle, when the port used last is not listed", ACM, [USB, SIM], SIM.label],
  ])("is %s", async (_, remembered, ports, shown) => {
    const store = new MemoryStore();
    if (remembered) store.setItem(LAST_PORT_KEY, JSON.stringify(remembered));
    await start(store, ports);
    expect(text("port-value")).toBe(shown);
  });

  it("is the one connected last after a restart, and one press of Connect opens the simulated vehicle", async () => {
    const store = new MemoryStore();
    let host = await start(store, [SIM, ACM]);
    button("connect").click();
    await vi.waitFor(() => expect(host.commands("connect_serial")).toEqual([{ path: SIM.path, connection: 1 }]));
    document.getElementById("port")!.click();
    (document.querySelector(`.port-option[data-path="${ACM.path}"]`) as HTMLElement).click();
    await vi.waitFor(() => expect(shell!.link.up).toBe(true));
    button("connect").click();
    await vi.waitFor(() => expect(shell!.link.up).toBe(false));
    button("connect").click();
    await vi.waitFor(() => expect(host.commands("connect_serial")).toHaveLength(2));

    host = await start(store, [SIM_AGAIN, ACM_AGAIN]);
    expect(text("port-value")).toBe(ACM_AGAIN.label);
  });

  it("leaves a stored value it cannot read as it was", async () => {
    const store = new MemoryStore();
    store.setItem(LAST_PORT_KEY, "not json");
    const host = await start(store, [SIM]);
    button("connect").click();
    await vi.waitFor(() => expect(host.commands("connect_serial")).toHaveLength(1));
    await vi.waitFor(() => expect(shell!.link.up).toBe(true));
    expect(store.getItem(LAST_PORT_KEY)).toBe("not json");
  });
});
